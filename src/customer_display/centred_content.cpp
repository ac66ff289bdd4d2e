/*
 * Stacks blocks in one centred column and shrinks it as a whole, never enlarging it.
 */
#include "customer_display/centred_content.h"

#include <QPainter>
#include <algorithm>

namespace corvel {

void CentredContent::paint(QPainter& painter, const QRectF& area) const {
    double width = 0;
    double height = 0;
    for (const Block& block : m_blocks) {
        width = std::max(width, block.width);
        height += block.gapBefore + block.height;
    }
    if (width <= 0 || height <= 0) {
        return;
    }
    const double room = 0.9;
    // Keeps a tenth of each dimension free: a 1000 x 500 column on an 800 x 600 area draws at
    // min(1, 0.72, 1.08) = 0.72.
    const double scale = std::min({1.0, area.width() * room / width, area.height() * room / height});
    painter.save();
    painter.translate(area.center());
    painter.scale(scale, scale);
    double y = -height / 2;
    for (const Block& block : m_blocks) {
        y += block.gapBefore;
        block.draw(painter, QRectF(-block.width / 2, y, block.width, block.height));
        y += block.height;
    }
    painter.restore();
}

}  // namespace corvel
