#include "printing/layout/turned_box.h"

namespace corvel {

void TurnedBox::paint(QPainter& painter, const QRectF& box) const {
    painter.save();
    // The child's top edge ends up on the left: its text runs from the bottom of the box upwards.
    painter.translate(box.left(), box.top() + m_childWidth);
    painter.rotate(-90);
    m_child->paint(painter, QRectF(0, 0, m_childWidth, m_childHeight));
    painter.restore();
}

}  // namespace corvel
