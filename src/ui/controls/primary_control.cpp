#include "ui/controls/primary_control.h"

#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace corvel {

namespace {

QScrollArea* scrollAreaOf(QWidget* viewport) {
    auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget());
    return area != nullptr && area->viewport() == viewport ? area : nullptr;
}

}  // namespace

PrimaryControl::PrimaryControl(QWidget* control) : QObject(control), m_control(control) {
    control->installEventFilter(this);
}

void PrimaryControl::declare(QWidget* control) {
    if (control == nullptr || isPrimary(control)) {
        return;
    }
    control->setProperty(property, true);
    new PrimaryControl(control);
}

bool PrimaryControl::isPrimary(const QWidget* widget) {
    return widget->property(property).toBool();
}

bool PrimaryControl::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            if (watched == m_control) {
                watchScrollAreas();
            }
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
            // The scroll areas learn their new range in the same pass of layouts: the control is revealed after it.
            if (!m_pending) {
                m_pending = true;
                QTimer::singleShot(0, this, [this] {
                    m_pending = false;
                    reveal();
                });
            }
            break;
        default:
            break;
    }
    return false;
}

// A viewport made shorter (the window resized, a bar shown under it) can hide the control without moving it.
void PrimaryControl::watchScrollAreas() {
    for (QWidget* at = m_control->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (scrollAreaOf(at) != nullptr) {
            at->removeEventFilter(this);
            at->installEventFilter(this);
        }
    }
}

void PrimaryControl::reveal() {
    if (!m_control->isVisible()) {
        return;
    }
    // Innermost first: an outer area then scrolls the inner one's viewport, holding the control, into view.
    for (QWidget* at = m_control->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (QScrollArea* area = scrollAreaOf(at)) {
            area->ensureWidgetVisible(m_control, 0, 0);
        }
    }
}

}  // namespace corvel
