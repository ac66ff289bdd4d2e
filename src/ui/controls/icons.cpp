/*
 * Draws a few small icons from fixed fractions of their side. icon() gives IconCache a painter
 * that calls pixmap(), which prepares a transparent pixmap, mirrors it if needed, sets the pen and
 * leaves the lines to draw(). A direct call to pixmap() paints anew each time, as only icon() goes
 * through the cache.
 */
#include "ui/controls/icons.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/controls/icon_cache.h"

namespace corvel {

namespace {

// Relies on the caller's pen and empty brush; the pen's round cap turns drawPoint() into a dot.
void draw(QPainter& p, IconKind kind, double s) {
    const double w = s / 12.0;  // stroke width
    switch (kind) {
        case IconKind::Error:
        case IconKind::Info:
        case IconKind::Check: {
            // Inset by one stroke: at s = 24 the circle spans 2 to 22 and its line reaches 1 and
            // 23, within the edges.
            p.drawEllipse(QRectF(w, w, s - 2 * w, s - 2 * w));
            if (kind == IconKind::Check) {
                QPainterPath path;
                path.moveTo(s * 0.30, s * 0.52);
                path.lineTo(s * 0.45, s * 0.66);
                path.lineTo(s * 0.71, s * 0.38);
                p.drawPath(path);
            } else {
                // One bar and one dot serve both signs: the error has its dot below the bar, the
                // info above it.
                const bool error = kind == IconKind::Error;
                const double top = error ? s * 0.28 : s * 0.46;
                const double bottom = error ? s * 0.56 : s * 0.74;
                p.drawLine(QPointF(s / 2, top), QPointF(s / 2, bottom));
                p.drawPoint(QPointF(s / 2, error ? s * 0.72 : s * 0.30));
            }
            break;
        }
        case IconKind::Warning: {
            QPainterPath path;
            path.moveTo(s / 2, w * 1.5);
            path.lineTo(s - w, s - w * 1.5);
            path.lineTo(w, s - w * 1.5);
            path.closeSubpath();
            p.drawPath(path);
            p.drawLine(QPointF(s / 2, s * 0.38), QPointF(s / 2, s * 0.62));
            p.drawPoint(QPointF(s / 2, s * 0.76));
            break;
        }
        case IconKind::Close:
            p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
            p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
            break;
        case IconKind::Backspace: {
            QPainterPath path;
            path.moveTo(s * 0.06, s / 2);
            path.lineTo(s * 0.32, s * 0.2);
            path.lineTo(s * 0.94, s * 0.2);
            path.lineTo(s * 0.94, s * 0.8);
            path.lineTo(s * 0.32, s * 0.8);
            path.closeSubpath();
            p.drawPath(path);
            p.drawLine(QPointF(s * 0.48, s * 0.36), QPointF(s * 0.76, s * 0.64));
            p.drawLine(QPointF(s * 0.76, s * 0.36), QPointF(s * 0.48, s * 0.64));
            break;
        }
    }
}

}  // namespace

QPixmap Icons::pixmap(IconKind kind, const QColor& color, int size, qreal devicePixelRatio,
                      Qt::LayoutDirection direction) {
    // Rounded up to whole pixels: 16 at 1.1 is 17.6, hence 18.
    const int device = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (direction == Qt::RightToLeft && kind == IconKind::Backspace) {
        // Turns x into size - x, so the tip at 0.06 of the width lands at 0.94.
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }
    // At size 24 the line is 2 wide; below 12 it stays at 1.
    QPen pen(color, std::max(1.0, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter, kind, size);
    return pixmap;
}

QIcon Icons::icon(IconKind kind, const QColor& color, Qt::LayoutDirection direction) {
    // Must agree with the test in pixmap(), or a mirrored drawing would be kept under the plain
    // name.
    const bool mirrored = direction == Qt::RightToLeft && kind == IconKind::Backspace;
    const QString name = QStringLiteral("controls/%1%2").arg(int(kind)).arg(mirrored ? "/rtl" : "");
    // The painter can hold the colour by reference because IconCache::icon() runs it before
    // returning and keeps only the drawings.
    return IconCache::icon(
        name, {16, 20, 24, 32, 48}, {1.0, 2.0}, color,
        [kind, &color, direction](int size, qreal ratio) { return pixmap(kind, color, size, ratio, direction); });
}

}  // namespace corvel
