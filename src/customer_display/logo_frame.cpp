/*
 * Scales a logo to a height and paints it on a white rounded card. size() and draw() share
 * logoSize() and padding(), so the space reserved matches what is painted.
 */
#include "customer_display/logo_frame.h"

#include <QPainter>
#include <QPainterPath>

namespace corvel {

LogoFrame::LogoFrame(const QImage& logo, double height) : m_logo(logo), m_height(height) {}

// At a height of 100, a 200x100 logo keeps its size, while a 1000x100 one is limited by width and
// becomes 400x40.
QSizeF LogoFrame::logoSize() const {
    if (m_logo.isNull() || m_logo.height() <= 0) {
        return {};
    }
    // Fits within the height; a very wide logo is held to four times its height.
    QSizeF size = QSizeF(m_logo.size()).scaled(QSizeF(m_height * 4, m_height), Qt::KeepAspectRatio);
    return size;
}

QSizeF LogoFrame::size() const {
    if (isEmpty()) {
        return {};
    }
    const QSizeF logo = logoSize();
    // Padding comes on top of the height: at 100 it is 15 a side, so a 200x100 logo takes 230x130.
    return {logo.width() + 2 * padding(), logo.height() + 2 * padding()};
}

void LogoFrame::draw(QPainter& painter, const QPointF& topLeft) const {
    if (isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(topLeft, size());
    QPainterPath path;
    path.addRoundedRect(frame, padding() * 1.2, padding() * 1.2);
    painter.fillPath(path, Qt::white);
    painter.drawImage(QRectF(topLeft + QPointF(padding(), padding()), logoSize()), m_logo);
    painter.restore();
}

}  // namespace corvel
