/*
 * Paints a horizontal rule centred in its band, whatever the height of the box.
 */
#include "printing/layout/rule_band.h"

namespace corvel {

void RuleBand::paint(QPainter& painter, const QRectF& box) const {
    const double middle = box.top() + m_above + m_band / 2;
    painter.fillRect(QRectF(box.left(), middle - m_thickness / 2, box.width(), m_thickness), m_color);
}

}  // namespace corvel
