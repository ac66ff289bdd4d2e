#include "ui/controls/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace corvel {

namespace {

QAbstractScrollArea* scrollingPageOf(QWidget* control) {
    for (QWidget* w = control->parentWidget(); w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            return area;
        }
    }
    return nullptr;
}

}  // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

WheelGuard::~WheelGuard() {
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

QWidget* WheelGuard::guardedControl(QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    // A scroll bar is made for the wheel.
    if (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget)) {
        return widget;
    }
    if (qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget)) {
        return widget;
    }
    // The text field inside a spin box or an editable drop-down.
    QWidget* parent = widget->parentWidget();
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent))) {
        return parent;
    }
    return nullptr;
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish) {
        // Spin boxes and drop-downs take the focus from a wheel by default; a click or Tab still gives it.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && guardedControl(widget) == widget && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
        return false;
    }
    if (event->type() != QEvent::Wheel) {
        return false;
    }
    QWidget* control = guardedControl(qobject_cast<QWidget*>(watched));
    if (control == nullptr || control->hasFocus()) {
        return false;
    }
    QAbstractScrollArea* page = scrollingPageOf(control);
    if (page == nullptr) {
        return false;
    }
    // The page scrolls as if the control were not there.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* viewport = page->viewport();
    QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                          wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(viewport, &forwarded);
    return true;
}

}  // namespace corvel
