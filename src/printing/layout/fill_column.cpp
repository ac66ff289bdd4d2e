/*
 * Paints its items top to bottom in two passes: the first measures the fixed ones, the second
 * places them all with the leftover height shared out.
 */
#include "printing/layout/fill_column.h"

#include <algorithm>

namespace corvel {

double FillColumn::naturalWidth() const {
    double w = 0;
    for (const auto& item : m_items) {
        w = std::max(w, item.element->naturalWidth());
    }
    return w;
}

void FillColumn::paint(QPainter& painter, const QRectF& box) const {
    double fixed = 0;
    int flexible = 0;
    std::vector<double> heights;
    for (const auto& item : m_items) {
        heights.push_back(item.flexible ? 0 : item.element->heightFor(box.width()));
        fixed += heights.back();
        flexible += item.flexible ? 1 : 0;
    }
    // A height of 100 with 60 fixed gives two flexible items 20 each; when the fixed ones overrun
    // the height, they get 0.
    const double share = flexible > 0 ? std::max(0.0, m_height - fixed) / flexible : 0;
    double y = box.top();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const double h = m_items[i].flexible ? share : heights[i];
        m_items[i].element->paint(painter, QRectF(box.left(), y, box.width(), h));
        y += h;
    }
}

}  // namespace corvel
