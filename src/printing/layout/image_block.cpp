#include "printing/layout/image_block.h"

#include <algorithm>
#include <cmath>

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
    // A photo of thousands of pixels printed a few centimetres wide would make the document heavy and slow to
    // print: anything finer than 300 dots per inch at its printed size is scaled down first.
    constexpr double kDotsPerPoint = 300.0 / 72.0;
    const QSize needed(std::max(1, static_cast<int>(std::ceil(size.width() * kDotsPerPoint))),
                       std::max(1, static_cast<int>(std::ceil(size.height() * kDotsPerPoint))));
    const bool tooFine = m_image.width() > needed.width() * 1.5 || m_image.height() > needed.height() * 1.5;
    const QImage drawn = tooFine ? m_image.scaled(needed, Qt::KeepAspectRatio, Qt::SmoothTransformation) : m_image;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(x, y), size), drawn);
    painter.restore();
}

}  // namespace corvel
