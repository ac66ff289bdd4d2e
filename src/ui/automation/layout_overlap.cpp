#include "ui/automation/layout_overlap.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "ui/automation/text_fit.h"
#include "ui/controls/navigator.h"

namespace corvel {

namespace {

bool showsSomething(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return !label->text().isEmpty() || !label->pixmap().isNull();
    }
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr || qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

bool overlaysByDesign(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at->property(LayoutOverlap::designProperty).toBool()) {
            return true;
        }
    }
    return false;
}

bool inToast(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at->objectName() == QLatin1String("toast")) {
            return true;
        }
    }
    return false;
}

// A message bar floats over the page for a few seconds by design: it may lie over a caption or a control that
// cannot be used now, never over a control the cashier presses or types in, nor over a figure read aloud (the
// total, the change, the order's reference).
// The page names the figures a message speaks of (the order's reference on the receipt screen).
bool toastMayCover(const QWidget* widget, const Route* top) {
    if (top != nullptr) {
        for (const QPointer<QWidget>& kept : top->toastClearOf()) {
            if (kept && (kept == widget || kept->isAncestorOf(widget))) {
                return false;
            }
        }
    }
    if (!widget->isEnabled()) {
        return true;
    }
    return qobject_cast<const QLabel*>(widget) != nullptr && !widget->property("alwaysWhole").toBool();
}

// The part of widget the window shows, in the window's coordinates: each parent clips it.
QRect shownRect(const QWidget& window, const QWidget* widget) {
    QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    for (const QWidget* at = widget->parentWidget(); at != nullptr && at != &window; at = at->parentWidget()) {
        shown &= QRect(at->mapTo(&window, QPoint(0, 0)), at->size());
    }
    return shown;
}

// A control inside another control (a label on a composite key, a combo box's field) is part of it.
bool holds(const QWidget* outer, const QWidget* inner) {
    return outer->isAncestorOf(inner) || inner->isAncestorOf(outer);
}

}  // namespace

std::vector<LayoutOverlap::Overlap> LayoutOverlap::check(const QWidget& window) {
    const auto* nav = window.findChild<const Navigator*>();
    const Route* top = nav != nullptr ? nav->current() : nullptr;
    struct Shown {
        const QWidget* widget;
        QRect rect;
    };
    std::vector<Shown> controls;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !showsSomething(widget) || overlaysByDesign(widget)) {
            continue;
        }
        if (nav != nullptr) {
            const Route* route = nav->routeOf(widget);
            if (route != nullptr && route != top) {
                continue;
            }
        }
        const QRect rect = shownRect(window, widget);
        if (rect.width() > 1 && rect.height() > 1) {
            controls.push_back({widget, rect});
        }
    }
    std::vector<Overlap> found;
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRect common = controls[i].rect.intersected(controls[j].rect);
            const QWidget* one = controls[i].widget;
            const QWidget* other = controls[j].widget;
            const bool toastOverCaption = (inToast(one) && !inToast(other) && toastMayCover(other, top)) ||
                                          (inToast(other) && !inToast(one) && toastMayCover(one, top));
            if (common.width() > 1 && common.height() > 1 && !holds(one, other) && !toastOverCaption) {
                found.push_back({TextFit::nameOf(controls[i].widget), TextFit::nameOf(controls[j].widget), common});
            }
        }
    }
    return found;
}

}  // namespace corvel
