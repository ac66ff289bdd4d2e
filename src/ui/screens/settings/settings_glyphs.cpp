#include "ui/screens/settings/settings_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corvel {

namespace {

QPixmap canvas(int size, qreal ratio) {
    const int device = std::max(1, static_cast<int>(std::ceil(size * ratio)));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

QPixmap SettingsGlyphs::pixmap(Kind kind, const QColor& color, int size, qreal ratio, bool rightToLeft) {
    QPixmap pixmap = canvas(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const double w = std::max(1.5, s / 12.0);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (kind == Kind::back) {
        if (rightToLeft) {
            p.translate(s, 0);
            p.scale(-1, 1);
        }
        p.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.8, s / 2));
        QPainterPath head;
        head.moveTo(s * 0.45, s * 0.25);
        head.lineTo(s * 0.2, s / 2);
        head.lineTo(s * 0.45, s * 0.75);
        p.drawPath(head);
        return pixmap;
    }
    // The body of the lock, then its shackle: closed over the body, or open and lifted to one side.
    const QRectF body(s * 0.2, s * 0.45, s * 0.6, s * 0.45);
    QPainterPath shackle;
    if (kind == Kind::lockClosed) {
        shackle.moveTo(s * 0.32, s * 0.45);
        shackle.lineTo(s * 0.32, s * 0.3);
        shackle.arcTo(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.4), 180, -180);
        shackle.lineTo(s * 0.68, s * 0.45);
    } else {
        shackle.moveTo(s * 0.32, s * 0.45);
        shackle.lineTo(s * 0.32, s * 0.25);
        shackle.arcTo(QRectF(s * 0.32, s * 0.05, s * 0.36, s * 0.4), 180, -180);
        shackle.lineTo(s * 0.68, s * 0.3);
    }
    p.drawPath(shackle);
    p.setBrush(color);
    p.drawRoundedRect(body, s * 0.06, s * 0.06);
    return pixmap;
}

QPixmap SettingsGlyphs::ring(const QColor& color, int size, qreal ratio, int angle) {
    QPixmap pixmap = canvas(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(1.5, size / 8.0);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap));
    const QRectF area = QRectF(0, 0, size, size).adjusted(w, w, -w, -w);
    p.drawArc(area, -angle * 16, 270 * 16);
    return pixmap;
}

}  // namespace corvel
