/*
 * Shifts and narrows a child by its four margins, then paints background, child and frame in that
 * order, so the frame lies on top.
 */
#include "printing/layout/frame_box.h"

#include <algorithm>

namespace corvel {

double FrameBox::heightFor(double width) const {
    // Margins wider than the box leave the child a width of 0, not a negative one.
    return m_top + m_bottom + m_child->heightFor(std::max(0.0, width - m_left - m_right));
}

double FrameBox::naturalWidth() const {
    return m_left + m_right + m_child->naturalWidth();
}

double FrameBox::baseline(double width) const {
    const double b = m_child->baseline(std::max(0.0, width - m_left - m_right));
    // A negative value means no baseline and is passed on unshifted, as adding m_top could make it
    // look real.
    return b < 0 ? b : m_top + b;
}

void FrameBox::paint(QPainter& painter, const QRectF& box) const {
    const double innerWidth = std::max(0.0, box.width() - m_left - m_right);
    const QRectF outer(box.topLeft(), QSizeF(box.width(), heightFor(box.width())));
    if (m_background.alpha() > 0) {
        painter.fillRect(outer, m_background);
    }
    m_child->paint(painter, QRectF(box.left() + m_left, box.top() + m_top, innerWidth, m_child->heightFor(innerWidth)));
    if (m_lineWidth > 0) {
        painter.save();
        QPen pen(m_color, m_lineWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving in by half its width keeps the line inside the
        // edge.
        const double half = m_lineWidth / 2;
        painter.drawRect(outer.adjusted(half, half, -half, -half));
        painter.restore();
    }
}

}  // namespace corvel
