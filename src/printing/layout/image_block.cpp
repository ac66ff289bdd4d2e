#include "printing/layout/image_block.h"

#include <algorithm>

namespace corvel {

QSizeF ImageBlock::fitted(double width) const {
    const double boxWidth = m_maxWidth > 0 ? std::min(m_maxWidth, width) : width;
    if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0) {
        return {boxWidth, m_maxHeight};
    }
    double scale = boxWidth / m_image.width();
    if (m_maxHeight > 0) {
        scale = std::min(scale, m_maxHeight / m_image.height());
    }
    return {m_image.width() * scale, m_image.height() * scale};
}

void ImageBlock::paint(QPainter& painter, const QRectF& box) const {
    if (m_image.isNull()) {
        return;
    }
    const QSizeF size = fitted(box.width());
    double x = box.left();
    if (m_align & Qt::AlignHCenter) {
        x += (box.width() - size.width()) / 2;
    } else if (m_align & Qt::AlignRight) {
        x = box.right() - size.width();
    }
    const double y = box.top() + (box.height() - size.height()) / 2;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(x, y), size), m_image);
    painter.restore();
}

}  // namespace corvel
