/*
 * Draws each glyph as strokes on a 24-unit square and scales it to the size asked. A pixmap is one
 * rendering; an icon bundles several of them, and a button gets such an icon in a colour taken
 * from the theme. The colour is baked into the bitmaps, so a button must be given its icon again
 * after its kind or the theme changes.
 */
#include "ui/screens/pos/sale_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Draws on a 24-unit grid.
void draw(QPainter& p, SaleGlyph glyph) {
    switch (glyph) {
        case SaleGlyph::Search:
            p.drawEllipse(QPointF(10, 10), 6, 6);
            p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            break;
        case SaleGlyph::PersonAdd:
            p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
            // Arc angles count in sixteenths of a degree, anticlockwise from three o'clock, so
            // this is the upper half of the ellipse: shoulders from y 20 up to y 14.
            p.drawArc(QRectF(2, 14, 14, 12), 0, 180 * 16);
            p.drawLine(QPointF(19, 7), QPointF(19, 15));
            p.drawLine(QPointF(15, 11), QPointF(23, 11));
            break;
        case SaleGlyph::PersonOff:
            p.drawEllipse(QPointF(12, 8), 3.5, 3.5);
            p.drawArc(QRectF(5, 14, 14, 12), 0, 180 * 16);
            p.drawLine(QPointF(3, 3), QPointF(21, 21));
            break;
        case SaleGlyph::Gift:
            p.drawRect(QRectF(4, 10, 16, 10));
            p.drawRect(QRectF(3, 7, 18, 3));
            p.drawLine(QPointF(12, 7), QPointF(12, 20));
            p.drawArc(QRectF(7, 3, 5, 5), 0, 270 * 16);
            // Mirrors the left loop: it runs from -90 to 180 degrees, the left one from 0 to 270.
            // Both meet at (12, 5.5) and leave their lower inner quarter open.
            p.drawArc(QRectF(12, 3, 5, 5), -90 * 16, 270 * 16);
            break;
        case SaleGlyph::Percent:
            p.drawEllipse(QPointF(7.5, 7.5), 2.5, 2.5);
            p.drawEllipse(QPointF(16.5, 16.5), 2.5, 2.5);
            p.drawLine(QPointF(18, 5), QPointF(6, 19));
            break;
        case SaleGlyph::Loyalty: {
            QPainterPath star;
            for (int i = 0; i < 10; ++i) {
                // Ten corners 36 degrees apart, alternating between radius 9 and 4. Since y grows
                // downwards, -90 degrees is the top: i = 0 gives (12, 3.5) and i = 5 gives the
                // inner corner (12, 16.5).
                const double angle = -M_PI / 2 + i * M_PI / 5;
                const double r = i % 2 == 0 ? 9 : 4;
                const QPointF point(12 + r * std::cos(angle), 12.5 + r * std::sin(angle));
                // The first corner must open the path, or a stray line would start at the origin.
                i == 0 ? star.moveTo(point) : star.lineTo(point);
            }
            star.closeSubpath();
            p.drawPath(star);
            break;
        }
        case SaleGlyph::AddCart:
            p.drawPolyline(QPolygonF({QPointF(2, 4), QPointF(5, 4), QPointF(8, 16), QPointF(19, 16), QPointF(21, 8)}));
            p.drawEllipse(QPointF(9, 20), 1.5, 1.5);
            p.drawEllipse(QPointF(17, 20), 1.5, 1.5);
            p.drawLine(QPointF(13, 6), QPointF(13, 12));
            p.drawLine(QPointF(10, 9), QPointF(16, 9));
            break;
        case SaleGlyph::Remove:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
            p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
            break;
    }
}

}  // namespace

QPixmap SaleIcons::pixmap(SaleGlyph glyph, const QColor& color, int size, qreal devicePixelRatio) {
    // The bitmap holds size times the ratio in real pixels; with the ratio set before the painter
    // opens, drawing stays in logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it is cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen scales along with the shape: at size 48 the factor is 2 and the 1.8 stroke becomes
    // 3.6.
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter, glyph);
    return pixmap;
}

QIcon SaleIcons::icon(SaleGlyph glyph, const QColor& color) {
    QIcon icon;
    // Both ratios are stored for each size, so that QIcon can pick a close bitmap on normal and
    // dense screens instead of stretching one.
    for (const int size : {16, 20, 24, 32, 48}) {
        icon.addPixmap(pixmap(glyph, color, size, 1.0));
        icon.addPixmap(pixmap(glyph, color, size, 2.0));
    }
    return icon;
}

void SaleIcons::setButtonIcon(QPushButton* button, SaleGlyph glyph) {
    const Theme& theme = Theme::of(button);
    const QString kind = button->property("kind").toString();
    // This colour stays for a button whose kind is unset or is none of those tested below.
    QColor color = theme.scheme.onSurfaceVariant;
    if (kind == QLatin1String("filled")) {
        color = theme.scheme.onPrimary;
    } else if (kind == QLatin1String("outlined") || kind == QLatin1String("text")) {
        color = theme.scheme.primary;
    }
    button->setIcon(icon(glyph, color));
    button->setIconSize(QSize(theme.px(20), theme.px(20)));
}

}  // namespace corvel
