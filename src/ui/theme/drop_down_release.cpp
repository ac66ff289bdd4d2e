#include "ui/theme/drop_down_release.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace corvel {

namespace {

// Set on a list while the press that opened it is held.
constexpr const char* kOpeningPress = "corvelOpeningPress";

}  // namespace

bool DropDownRelease::isDropDownList(const QWidget* widget) {
    return widget != nullptr && widget->windowType() == Qt::Popup &&
           qobject_cast<const QComboBox*>(widget->parentWidget()) != nullptr;
}

void DropDownRelease::watch(QWidget* widget) {
    if (isDropDownList(widget)) {
        widget->removeEventFilter(this);
        widget->installEventFilter(this);
    }
}

void DropDownRelease::unwatch(QWidget* widget) {
    if (isDropDownList(widget)) {
        widget->removeEventFilter(this);
    }
}

bool DropDownRelease::eventFilter(QObject* watched, QEvent* event) {
    // Only the events of the list's frame come here: a press or release inside the list goes to the list itself.
    switch (event->type()) {
        case QEvent::Show:
            // Opened by a press (a finger, the mouse) rather than a key: its release is still to come.
            watched->setProperty(kOpeningPress, QGuiApplication::mouseButtons() != Qt::NoButton);
            break;
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
            watched->setProperty(kOpeningPress, false);
            break;
        case QEvent::MouseButtonRelease:
            if (watched->property(kOpeningPress).toBool()) {
                watched->setProperty(kOpeningPress, false);
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvel
