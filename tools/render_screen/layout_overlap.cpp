/*
 * Compares the rectangles of the visible labels and buttons that one layout places and returns
 * each pair that crosses. The window and its descendants are taken in turn as holders, and a
 * holder's nested layouts are flattened into one list first, so controls from two inner rows are
 * compared too. Rectangles are compared within one holder only, because widgets a layout places
 * are children of the same parent and share its coordinates.
 */
#include "layout_overlap.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QStackedLayout>
#include <QWidget>

#include "text_fit.h"

namespace corvel {

namespace {

// A label with neither text nor picture does not count, and other kinds of widget, such as line
// edits, are not compared.
bool showsSomething(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return !label->text().isEmpty() || !label->pixmap().isNull();
    }
    return qobject_cast<const QAbstractButton*>(widget) != nullptr;
}

// The widgets a layout places, through its nested layouts, but not those of a stack (one page shows at a time).
void placedBy(const QLayout* layout, std::vector<const QWidget*>& out) {
    if (qobject_cast<const QStackedLayout*>(layout) != nullptr) {
        return;
    }
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (const QWidget* widget = item->widget()) {
            out.push_back(widget);
        } else if (const QLayout* inner = item->layout()) {
            placedBy(inner, out);
        }
    }
}

}  // namespace

std::vector<LayoutOverlap::Overlap> LayoutOverlap::check(const QWidget& window) {
    std::vector<Overlap> found;
    std::vector<const QWidget*> holders = {&window};
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        holders.push_back(widget);
    }
    for (const QWidget* holder : holders) {
        if (!holder->isVisible() || holder->layout() == nullptr) {
            continue;
        }
        std::vector<const QWidget*> placed;
        placedBy(holder->layout(), placed);
        std::vector<const QWidget*> controls;
        for (const QWidget* widget : placed) {
            if (widget->isVisible() && showsSomething(widget)) {
                controls.push_back(widget);
            }
        }
        for (size_t i = 0; i < controls.size(); ++i) {
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const QRect common = controls[i]->geometry().intersected(controls[j]->geometry());
                // The crossing must be at least 2 pixels both ways: rectangles sharing a 1 pixel
                // edge pass, while a crossing of 40x2 is reported.
                if (common.width() > 1 && common.height() > 1) {
                    found.push_back({TextFit::nameOf(controls[i]), TextFit::nameOf(controls[j]), common});
                }
            }
        }
    }
    return found;
}

}  // namespace corvel
