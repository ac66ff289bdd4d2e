/*
 * Paints line icons as strokes on a transparent pixmap. The icon method asks pixmap for two
 * resolutions; pixmap sizes the canvas, scales the painter so that 24 units span it, sets a
 * round-ended pen without a fill, and hands over to draw. The shapes depend on that pen and scale,
 * since draw sets neither. Nothing is cached here, so each call paints anew.
 */
#include "ui/controls/payment_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace corvel {

namespace {

// Drawn on a 24 x 24 grid.
void draw(QPainter& p, PayIcon kind) {
    // There is no default: a kind added to the enum without a case here leaves the pixmap fully
    // transparent.
    switch (kind) {
        case PayIcon::cash:
            p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            break;
        case PayIcon::card:
            p.drawRoundedRect(QRectF(2, 5, 20, 14), 2, 2);
            p.drawLine(QPointF(2, 10), QPointF(22, 10));
            p.drawLine(QPointF(5, 15), QPointF(10, 15));
            break;
        case PayIcon::contactless:
            for (int i = 0; i < 3; ++i) {
                // Radii 4, 8 and 12 around the same centre (4, 12). QPainter counts angles in
                // sixteenths of a degree, so each arc runs from -50 to 50 degrees and bulges to
                // the right.
                const double r = 4 + i * 4;
                p.drawArc(QRectF(4 - r, 12 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
            }
            break;
        case PayIcon::wallet:
            p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
            p.drawRect(QRectF(14, 11, 7, 5));
            p.drawLine(QPointF(5, 6), QPointF(16, 3));
            break;
        case PayIcon::lock:
            p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
            // The upper half of an ellipse centred at y = 9: its ends stop one unit above the
            // body, and the pen's width closes that gap.
            p.drawArc(QRectF(8, 3, 8, 12), 0, 180 * 16);
            break;
        // Both kinds share the printer; the test below adds the slash to one of them.
        case PayIcon::printerOff:
        case PayIcon::print:
            p.drawRect(QRectF(7, 3, 10, 5));
            p.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
            p.drawRect(QRectF(7, 14, 10, 7));
            if (kind == PayIcon::printerOff) {
                p.drawLine(QPointF(3, 3), QPointF(21, 21));
            }
            break;
        case PayIcon::clock:
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawLine(QPointF(12, 12), QPointF(12, 7));
            p.drawLine(QPointF(12, 12), QPointF(16, 14));
            break;
        case PayIcon::refresh:
            // Counterclockwise from 40 to 320 degrees, which leaves a gap of 80 degrees on the
            // right for the arrowhead.
            p.drawArc(QRectF(4, 4, 16, 16), 40 * 16, 280 * 16);
            p.drawLine(QPointF(18, 4), QPointF(18.5, 9));
            p.drawLine(QPointF(18.5, 9), QPointF(14, 9));
            break;
        case PayIcon::bin:
            p.drawLine(QPointF(4, 6), QPointF(20, 6));
            p.drawRect(QRectF(9, 3, 6, 3));
            p.drawRoundedRect(QRectF(6, 6, 12, 15), 1, 1);
            break;
        case PayIcon::checkCircle:
            p.drawEllipse(QRectF(2, 2, 20, 20));
            p.drawPolyline(QPolygonF({QPointF(7, 12), QPointF(10.5, 15.5), QPointF(17, 9)}));
            break;
        case PayIcon::question:
            p.drawEllipse(QRectF(2, 2, 20, 20));
            // From the bottom of the circle round its right side and top to its left; the bottom
            // is (12, 13), where the stem starts.
            p.drawArc(QRectF(8.5, 6, 7, 7), -90 * 16, 270 * 16);
            p.drawLine(QPointF(12, 13), QPointF(12, 15));
            // A point shows as a dot as wide as the pen, rounded by its cap.
            p.drawPoint(QPointF(12, 18));
            break;
        case PayIcon::cloudUp:
        case PayIcon::cloudOff: {
            QPainterPath cloud;
            cloud.moveTo(6, 19);
            // QPainterPath takes whole degrees, not sixteenths, and a negative sweep runs
            // clockwise. Straight lines join one arc to the next, so their order traces the
            // outline from left to right.
            cloud.arcTo(QRectF(1, 11, 8, 8), 270, -180);
            cloud.arcTo(QRectF(5, 5, 12, 12), 160, -150);
            cloud.arcTo(QRectF(15, 11, 8, 8), 90, -180);
            cloud.closeSubpath();
            p.drawPath(cloud);
            if (kind == PayIcon::cloudUp) {
                p.drawLine(QPointF(12, 17), QPointF(12, 11));
                p.drawPolyline(QPolygonF({QPointF(9.5, 13.5), QPointF(12, 11), QPointF(14.5, 13.5)}));
            } else {
                p.drawLine(QPointF(3, 3), QPointF(21, 21));
            }
            break;
        }
        case PayIcon::hourglass:
            // The corner order makes the two long sides cross at (12, 12); going round the
            // rectangle instead would draw a plain box.
            p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(18, 3), QPointF(6, 21), QPointF(18, 21)}));
            break;
        case PayIcon::send:
            p.drawRoundedRect(QRectF(7, 2, 10, 20), 2, 2);
            p.drawLine(QPointF(10, 18), QPointF(14, 18));
            p.drawPolyline(QPolygonF({QPointF(10, 9), QPointF(12, 7), QPointF(14, 9)}));
            p.drawLine(QPointF(12, 7), QPointF(12, 13));
            break;
        case PayIcon::preview:
            p.drawEllipse(QRectF(3, 3, 13, 13));
            p.drawLine(QPointF(14, 14), QPointF(21, 21));
            break;
        case PayIcon::document:
            p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(14, 2), QPointF(19, 7), QPointF(19, 22), QPointF(5, 22)}));
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
            p.drawLine(QPointF(8, 16), QPointF(16, 16));
            break;
        case PayIcon::addCart:
            p.drawPolyline(QPolygonF(
                {QPointF(2, 4), QPointF(5, 4), QPointF(8, 16), QPointF(19, 16), QPointF(21, 7), QPointF(6, 7)}));
            p.drawEllipse(QPointF(9, 20), 1.5, 1.5);
            p.drawEllipse(QPointF(18, 20), 1.5, 1.5);
            p.drawLine(QPointF(13.5, 8.5), QPointF(13.5, 14));
            p.drawLine(QPointF(10.5, 11.5), QPointF(16.5, 11.5));
            break;
        case PayIcon::cancel:
            p.drawEllipse(QRectF(2, 2, 20, 20));
            p.drawLine(QPointF(8, 8), QPointF(16, 16));
            p.drawLine(QPointF(16, 8), QPointF(8, 16));
            break;
        case PayIcon::error:
            p.drawEllipse(QRectF(2, 2, 20, 20));
            p.drawLine(QPointF(12, 7), QPointF(12, 13));
            p.drawPoint(QPointF(12, 17));
            break;
    }
}

}  // namespace

QPixmap PaymentIcons::pixmap(PayIcon kind, const QColor& color, int size, qreal devicePixelRatio) {
    // The edge in device pixels, rounded down: size 15 at ratio 1.5 gives 22. The minimum of 1
    // keeps the pixmap from being null.
    const int device = std::max(1, static_cast<int>(size * devicePixelRatio));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen scales with the grid: at size 24 and ratio 2 the factor is 2, and its 2 units become
    // 4 device pixels.
    p.scale(device / 24.0, device / 24.0);
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    draw(p, kind);
    p.end();
    // Set only after painting: a painter opened on a pixmap with a ratio applies that ratio
    // itself, on top of the scale above.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon PaymentIcons::icon(PayIcon kind, const QColor& color, int size) {
    QIcon icon;
    // Both pixmaps have the same logical size, so QIcon can pick the sharper one on a high-density
    // screen.
    icon.addPixmap(pixmap(kind, color, size, 1.0));
    icon.addPixmap(pixmap(kind, color, size, 2.0));
    return icon;
}

}  // namespace corvel
