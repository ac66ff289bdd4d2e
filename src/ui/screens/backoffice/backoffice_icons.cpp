/*
 * Draws the line icons with QPainter and hands them to the icon cache. icon() works out a cache
 * name from the kind and the mirroring, and passes a callback that renders a given size and ratio
 * through pixmap(). That sets up the image, the mirroring and the pen, then draw() strokes the
 * shape. Coordinates are fractions of the icon's side, so one description serves every size.
 */
#include "ui/screens/backoffice/backoffice_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/controls/icon_cache.h"

namespace corvel {

namespace {

// Draws two strokes back from tip, each the reverse of (dx, dy) plus or minus its perpendicular,
// so 45 degrees to either side. Pointing up, (0, -1), they end at (s, s) and (-s, s) from the tip.
// The direction is not normalised: a longer vector gives a larger head.
void arrowHead(QPainter& p, QPointF tip, double dx, double dy, double s) {
    p.drawLine(tip, tip + QPointF(-dy * s - dx * s, dx * s - dy * s));
    p.drawLine(tip, tip + QPointF(dy * s - dx * s, -dx * s - dy * s));
}

void draw(QPainter& p, BackofficeIcon kind, double s) {
    switch (kind) {
        case BackofficeIcon::Upload:
            p.drawLine(QPointF(s / 2, s * 0.18), QPointF(s / 2, s * 0.66));
            arrowHead(p, QPointF(s / 2, s * 0.18), 0, -1, s * 0.2);
            p.drawLine(QPointF(s * 0.2, s * 0.82), QPointF(s * 0.8, s * 0.82));
            break;
        case BackofficeIcon::Edit: {
            QPainterPath pencil;
            pencil.moveTo(s * 0.22, s * 0.78);
            pencil.lineTo(s * 0.26, s * 0.6);
            pencil.lineTo(s * 0.66, s * 0.2);
            pencil.lineTo(s * 0.8, s * 0.34);
            pencil.lineTo(s * 0.4, s * 0.74);
            pencil.closeSubpath();
            p.drawPath(pencil);
            break;
        }
        case BackofficeIcon::Print:
            p.drawRect(QRectF(s * 0.3, s * 0.14, s * 0.4, s * 0.22));
            p.drawRoundedRect(QRectF(s * 0.14, s * 0.36, s * 0.72, s * 0.32), s * 0.06, s * 0.06);
            p.drawRect(QRectF(s * 0.3, s * 0.56, s * 0.4, s * 0.28));
            break;
        case BackofficeIcon::Details:
            p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
            p.drawLine(QPointF(s / 2, s * 0.46), QPointF(s / 2, s * 0.7));
            // A point is as wide as the pen, and the round cap makes it a dot.
            p.drawPoint(QPointF(s / 2, s * 0.32));
            break;
        case BackofficeIcon::Refresh: {
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. The arc runs from 60 to 350 degrees; its start lies at about (0.66, 0.22)
            // of the side, where the arrow head sits.
            p.drawArc(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64), 60 * 16, 290 * 16);
            arrowHead(p, QPointF(s * 0.66, s * 0.22), 1, 0.3, s * 0.14);
            break;
        }
        case BackofficeIcon::Back:
            p.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.8, s / 2));
            arrowHead(p, QPointF(s * 0.2, s / 2), -1, 0, s * 0.22);
            break;
        case BackofficeIcon::Receipt:
        case BackofficeIcon::Invoice: {
            QPainterPath paper;
            paper.moveTo(s * 0.24, s * 0.12);
            paper.lineTo(s * 0.76, s * 0.12);
            paper.lineTo(s * 0.76, s * 0.88);
            paper.lineTo(s * 0.24, s * 0.88);
            paper.closeSubpath();
            p.drawPath(paper);
            for (const double y : {0.32, 0.48, 0.64}) {
                p.drawLine(QPointF(s * 0.36, s * y), QPointF(s * 0.64, s * y));
            }
            if (kind == BackofficeIcon::Invoice) {
                p.drawLine(QPointF(s * 0.5, s * 0.7), QPointF(s * 0.64, s * 0.78));
            }
            break;
        }
        case BackofficeIcon::Plus:
            p.drawLine(QPointF(s / 2, s * 0.22), QPointF(s / 2, s * 0.78));
            // A plus is the minus with an upright bar added.
            [[fallthrough]];
        case BackofficeIcon::Minus:
            p.drawLine(QPointF(s * 0.22, s / 2), QPointF(s * 0.78, s / 2));
            break;
        case BackofficeIcon::Cash:
            p.drawRect(QRectF(s * 0.1, s * 0.28, s * 0.8, s * 0.44));
            p.drawEllipse(QRectF(s * 0.4, s * 0.38, s * 0.2, s * 0.24));
            break;
        case BackofficeIcon::Card:
            p.drawRoundedRect(QRectF(s * 0.1, s * 0.24, s * 0.8, s * 0.52), s * 0.06, s * 0.06);
            p.drawLine(QPointF(s * 0.1, s * 0.4), QPointF(s * 0.9, s * 0.4));
            break;
    }
}

QPixmap pixmap(BackofficeIcon kind, const QColor& color, int size, qreal ratio, Qt::LayoutDirection direction) {
    // The image is in device pixels, while painting stays in logical units: size 20 at ratio 2
    // gives 40 by 40 pixels, drawn on from 0 to 20.
    QPixmap image(qRound(size * ratio), qRound(size * ratio));
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (direction == Qt::RightToLeft && kind == BackofficeIcon::Back) {
        // Together these map x to size - x, so the tip at 0.2 lands at 0.8. Scaling first would
        // put the drawing outside the image.
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }
    QPen pen(color, size / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter, kind, size);
    return image;
}

}  // namespace

QIcon BackofficeIcons::icon(BackofficeIcon kind, const QColor& color, Qt::LayoutDirection direction) {
    // Must match the mirroring test in pixmap(): Back needs a name per direction, the other kinds
    // share one.
    const bool mirrored = direction == Qt::RightToLeft && kind == BackofficeIcon::Back;
    // The number is the enumerator's position, so Back mirrored is "backoffice/5/rtl".
    const QString name = QStringLiteral("backoffice/%1%2").arg(int(kind)).arg(mirrored ? "/rtl" : "");
    return IconCache::icon(name, {16, 20, 24, 32, 48}, {2.0}, color, [kind, &color, direction](int size, qreal ratio) {
        return pixmap(kind, color, size, ratio, direction);
    });
}

}  // namespace corvel
