/*
 * Stacks children by adding up the heights they report for the column's full width. Measuring,
 * baseline and painting use the same sum, so they agree on where a child starts.
 */
#include "printing/layout/column_box.h"

#include <algorithm>

namespace corvel {

double ColumnBox::heightFor(double width) const {
    double h = 0;
    for (const auto& child : m_children) {
        h += child->heightFor(width);
    }
    return h;
}

double ColumnBox::naturalWidth() const {
    double w = 0;
    for (const auto& child : m_children) {
        w = std::max(w, child->naturalWidth());
    }
    return w;
}

double ColumnBox::minimumWidth() const {
    double w = 0;
    for (const auto& child : m_children) {
        w = std::max(w, child->minimumWidth());
    }
    return w;
}

double ColumnBox::baseline(double width) const {
    double y = 0;
    for (const auto& child : m_children) {
        // A negative baseline means none, so the search moves on: below a child 10 high without
        // one, a baseline of 8 gives 18.
        if (const double b = child->baseline(width); b >= 0) {
            return y + b;
        }
        y += child->heightFor(width);
    }
    return -1;
}

void ColumnBox::paint(QPainter& painter, const QRectF& box) const {
    double y = box.top();
    for (const auto& child : m_children) {
        const double h = child->heightFor(box.width());
        child->paint(painter, QRectF(box.left(), y, box.width(), h));
        y += h;
    }
}

std::vector<ElementPtr> ColumnBox::pageSlices(const ElementPtr&) const {
    std::vector<ElementPtr> slices;
    for (const auto& child : m_children) {
        // Each child splits itself, so nested columns come out as one flat list, and an empty
        // column gives no slices.
        auto pieces = child->pageSlices(child);
        slices.insert(slices.end(), pieces.begin(), pieces.end());
    }
    return slices;
}

}  // namespace corvel
