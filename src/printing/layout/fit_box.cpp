/*
 * Lays a child out at its natural width and paints it through a scaled painter, so its line breaks
 * do not depend on the box.
 */
#include "printing/layout/fit_box.h"

#include <algorithm>

namespace corvel {

double FitBox::heightFor(double width) const {
    if (m_height > 0) {
        return m_height;
    }
    const double w = std::min(width, m_width);
    const double natural = std::min(m_child->naturalWidth(), w);
    return m_child->heightFor(natural);
}

void FitBox::paint(QPainter& painter, const QRectF& box) const {
    const double boxWidth = std::min(box.width(), m_width);
    const double boxHeight = m_height > 0 ? m_height : box.height();
    // At least 1, so that the division below cannot be by zero.
    const double childWidth = std::max(1.0, m_child->naturalWidth());
    const double childHeight = m_child->heightFor(childWidth);
    // A child 200 by 50 in a box 100 by 40 gets the smallest of 1, 0.5 and 0.8, so 0.5.
    double scale = std::min(1.0, boxWidth / childWidth);
    if (childHeight > 0) {
        scale = std::min(scale, boxHeight / childHeight);
    }
    const double w = childWidth * scale;
    const double h = childHeight * scale;
    const double x = box.left() + (box.width() - w) / 2;
    const double y = box.top() + (boxHeight - h) / 2;
    painter.save();
    painter.translate(x, y);
    painter.scale(scale, scale);
    m_child->paint(painter, QRectF(0, 0, childWidth, childHeight));
    painter.restore();
}

}  // namespace corvel
