#include "touch_target.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include "ui/automation/text_fit.h"
#include "ui/controls/navigator.h"

namespace corvel {

namespace {

bool pressedByFinger(const QWidget* widget) {
    // A widget that takes clicks itself (a chip, a card) shows it with the pointing hand.
    if (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor) {
        return true;
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        return !field->isReadOnly();
    }
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// A combo box's field and a spin box's editor are pressed as part of their control. A key inside a text field
// (clear it, show the secret) is a key of its own: a finger that misses it lands in the field instead.
bool insideAnotherControl(const QWidget* widget) {
    for (const QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (qobject_cast<const QComboBox*>(at) != nullptr || qobject_cast<const QAbstractSpinBox*>(at) != nullptr) {
            return true;
        }
    }
    return false;
}

bool exempt(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at->property(TouchTarget::exemptProperty).toBool()) {
            return true;
        }
    }
    return false;
}

// Some of the control is in the window's sight: one scrolled out of view is not pressed now.
bool inSight(const QWidget& window, const QWidget* widget) {
    QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    for (const QWidget* at = widget->parentWidget(); at != nullptr && at != &window; at = at->parentWidget()) {
        shown &= QRect(at->mapTo(&window, QPoint(0, 0)), at->size());
    }
    return shown.width() > 1 && shown.height() > 1;
}

}  // namespace

std::vector<TouchTarget::Small> TouchTarget::check(const QWidget& window) {
    const auto* nav = window.findChild<const Navigator*>();
    const Route* top = nav != nullptr ? nav->current() : nullptr;
    std::vector<Small> found;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || !pressedByFinger(widget) ||
            widget->testAttribute(Qt::WA_TransparentForMouseEvents) || insideAnotherControl(widget) || exempt(widget)) {
            continue;
        }
        if (nav != nullptr) {
            const Route* route = nav->routeOf(widget);
            if (route != nullptr && route != top) {
                continue;
            }
        }
        if (!inSight(window, widget)) {
            continue;
        }
        if (widget->width() < kFinger || widget->height() < kFinger) {
            QString text;
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
                text = button->text().isEmpty() ? button->toolTip() : button->text();
            } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
                text = combo->currentText();
            } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
                text = field->placeholderText();
            }
            found.push_back({TextFit::nameOf(widget), text, widget->size()});
        }
    }
    return found;
}

}  // namespace corvel
