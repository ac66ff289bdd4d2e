#include "ui/controls/primary_control.h"

#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include "ui/controls/in_view.h"

namespace corvel {

namespace {

QScrollArea* scrollAreaOf(QWidget* viewport) {
    if (viewport == nullptr) {
        return nullptr;
    }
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
                watchAncestors();
            }
            [[fallthrough]];
        case QEvent::Move:
            // A scroll area's content moves when the cashier scrolls: that is theirs to do.
            if (watched != m_control && scrollAreaOf(static_cast<QWidget*>(watched)->parentWidget()) != nullptr) {
                break;
            }
            [[fallthrough]];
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

// A viewport made shorter (the window resized, a bar shown under it) or a row above the control grown (a text
// wrapped on more lines) hides it without moving it in its own parent: every widget it lies in is watched.
void PrimaryControl::watchAncestors() {
    for (QWidget* at = m_control->parentWidget(); at != nullptr; at = at->parentWidget()) {
        at->removeEventFilter(this);
        at->installEventFilter(this);
    }
}

void PrimaryControl::reveal() {
    InView::reveal(m_control);
}

}  // namespace corvel
