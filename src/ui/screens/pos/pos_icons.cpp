/*
 * Draws small one-colour symbols from lines, arcs and paths, so the same shapes serve at different
 * sizes and colours. paint() works on a painter that the caller has already opened, within a given
 * rectangle. icon() opens a painter on a transparent pixmap of its own, has paint() fill its whole
 * area and wraps the result in a QIcon. Nothing is kept between calls.
 */
#include "ui/screens/pos/pos_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace corvel {

// Coordinates are fractions of s, the side of the largest square centred in r, so a shape is never
// stretched: in a 40 by 20 rectangle s is 20 and the drawing starts 10 pixels from the left. The
// caller's painter gets its state back at the end.
void PosIcons::paint(QPainter& p, PosIcon icon, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(r.width(), r.height());
    p.translate(r.center().x() - s / 2, r.center().y() - s / 2);
    // The stroke grows with the symbol, 2 pixels at a side of 28, and stays at 1 pixel for sides
    // under 14 so that small symbols don't fade. Round caps also let strokes drawn separately meet
    // without a notch.
    QPen pen(color, std::max(1.0, s / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Shapes are outlines unless their case sets a brush; with one inherited from the caller, even
    // open paths such as the cart's would be filled.
    p.setBrush(Qt::NoBrush);
    switch (icon) {
        case PosIcon::box: {
            QPainterPath path;
            path.moveTo(s * 0.15, s * 0.32);
            path.lineTo(s * 0.5, s * 0.16);
            path.lineTo(s * 0.85, s * 0.32);
            path.lineTo(s * 0.85, s * 0.72);
            path.lineTo(s * 0.5, s * 0.88);
            path.lineTo(s * 0.15, s * 0.72);
            path.closeSubpath();
            // A new subpath after the closed outline: the front edges of the top face, then the
            // upright edge between the two sides.
            path.moveTo(s * 0.15, s * 0.32);
            path.lineTo(s * 0.5, s * 0.48);
            path.lineTo(s * 0.85, s * 0.32);
            path.moveTo(s * 0.5, s * 0.48);
            path.lineTo(s * 0.5, s * 0.88);
            p.drawPath(path);
            break;
        }
        case PosIcon::grid:
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < 2; ++col) {
                    // The cells start at 0.16 and 0.54 and are 0.3 wide, which leaves a gap of
                    // 0.08 and equal margins of 0.16 on both sides.
                    p.drawRoundedRect(QRectF(s * (0.16 + col * 0.38), s * (0.16 + row * 0.38), s * 0.3, s * 0.3),
                                      s * 0.05, s * 0.05);
                }
            }
            break;
        case PosIcon::category: {
            QPainterPath tag;
            tag.moveTo(s * 0.14, s * 0.2);
            tag.lineTo(s * 0.52, s * 0.2);
            tag.lineTo(s * 0.86, s * 0.54);
            tag.lineTo(s * 0.54, s * 0.86);
            tag.lineTo(s * 0.14, s * 0.48);
            tag.closeSubpath();
            p.drawPath(tag);
            p.drawEllipse(QPointF(s * 0.33, s * 0.38), s * 0.06, s * 0.06);
            break;
        }
        case PosIcon::arrowUp:
            p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.82));
            p.drawLine(QPointF(s * 0.24, s * 0.46), QPointF(s * 0.5, s * 0.2));
            p.drawLine(QPointF(s * 0.76, s * 0.46), QPointF(s * 0.5, s * 0.2));
            break;
        case PosIcon::barcode: {
            // Bars and gaps take turns: even entries are drawn, odd ones only move x along.
            const double widths[] = {0.05, 0.02, 0.04, 0.02, 0.06, 0.02, 0.03, 0.05, 0.02, 0.04};
            double x = s * 0.14;
            // The outline would add s/14 to a bar's width, more than the widest bar here (0.06),
            // so the bars are filled without a pen.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            for (size_t i = 0; i < std::size(widths); ++i) {
                if (i % 2 == 0) {
                    p.drawRect(QRectF(x, s * 0.24, s * widths[i], s * 0.52));
                }
                // The extra 0.035 follows bars and gaps alike: the first bar covers 0.14 to 0.19,
                // and the second starts at 0.19 + 0.035 + 0.02 + 0.035 = 0.28.
                x += s * widths[i] + s * 0.035;
            }
            break;
        }
        case PosIcon::clear:
            p.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
            p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
            break;
        case PosIcon::person:
            p.drawEllipse(QPointF(s * 0.5, s * 0.34), s * 0.16, s * 0.16);
            // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so this
            // is the upper half of the ellipse. The rectangle reaches down to 1.06, outside the
            // square, but the drawn half ends at its middle, 0.81.
            p.drawArc(QRectF(s * 0.2, s * 0.56, s * 0.6, s * 0.5), 0, 180 * 16);
            break;
        case PosIcon::store: {
            p.drawRect(QRectF(s * 0.2, s * 0.44, s * 0.6, s * 0.38));
            QPainterPath roof;
            roof.moveTo(s * 0.14, s * 0.44);
            roof.lineTo(s * 0.24, s * 0.2);
            roof.lineTo(s * 0.76, s * 0.2);
            roof.lineTo(s * 0.86, s * 0.44);
            roof.closeSubpath();
            p.drawPath(roof);
            // The door's foot, 0.6 + 0.22, falls on the wall's bottom edge, 0.44 + 0.38: change
            // them together.
            p.drawRect(QRectF(s * 0.42, s * 0.6, s * 0.16, s * 0.22));
            break;
        }
        case PosIcon::menu:
            for (double y : {0.28, 0.5, 0.72}) {
                p.drawLine(QPointF(s * 0.2, s * y), QPointF(s * 0.8, s * y));
            }
            break;
        case PosIcon::keyboard:
            p.drawRoundedRect(QRectF(s * 0.1, s * 0.26, s * 0.8, s * 0.48), s * 0.06, s * 0.06);
            for (int i = 0; i < 4; ++i) {
                // A point takes the pen's width and round cap, so each key is a dot that grows
                // with the symbol.
                p.drawPoint(QPointF(s * (0.26 + i * 0.16), s * 0.42));
            }
            p.drawLine(QPointF(s * 0.32, s * 0.6), QPointF(s * 0.68, s * 0.6));
            break;
        case PosIcon::zoomIn:
        case PosIcon::zoomOut:
            p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.24, s * 0.24);
            // The handle starts just outside the lens, whose rim crosses the diagonal at about
            // 0.59.
            p.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.84, s * 0.84));
            p.drawLine(QPointF(s * 0.32, s * 0.42), QPointF(s * 0.52, s * 0.42));
            // Both lenses share the horizontal bar; the upright one turns the minus into a plus.
            if (icon == PosIcon::zoomIn) {
                p.drawLine(QPointF(s * 0.42, s * 0.32), QPointF(s * 0.42, s * 0.52));
            }
            break;
        case PosIcon::minus:
            p.drawLine(QPointF(s * 0.24, s * 0.5), QPointF(s * 0.76, s * 0.5));
            break;
        case PosIcon::plus:
            p.drawLine(QPointF(s * 0.24, s * 0.5), QPointF(s * 0.76, s * 0.5));
            p.drawLine(QPointF(s * 0.5, s * 0.24), QPointF(s * 0.5, s * 0.76));
            break;
        case PosIcon::plusMinus:
            p.drawLine(QPointF(s * 0.26, s * 0.38), QPointF(s * 0.74, s * 0.38));
            p.drawLine(QPointF(s * 0.5, s * 0.16), QPointF(s * 0.5, s * 0.6));
            p.drawLine(QPointF(s * 0.26, s * 0.8), QPointF(s * 0.74, s * 0.8));
            break;
        case PosIcon::numbers: {
            QFont font = p.font();
            // The size is cut down to whole pixels (10 for a side of 24) and must stay above 0,
            // which Qt requires of a pixel size.
            font.setPixelSize(static_cast<int>(s * 0.42));
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("123"));
            break;
        }
        case PosIcon::percent:
            p.drawLine(QPointF(s * 0.74, s * 0.22), QPointF(s * 0.26, s * 0.78));
            p.drawEllipse(QPointF(s * 0.32, s * 0.3), s * 0.09, s * 0.09);
            p.drawEllipse(QPointF(s * 0.68, s * 0.7), s * 0.09, s * 0.09);
            break;
        case PosIcon::note:
            p.drawRoundedRect(QRectF(s * 0.2, s * 0.14, s * 0.6, s * 0.72), s * 0.05, s * 0.05);
            for (double y : {0.34, 0.5, 0.66}) {
                p.drawLine(QPointF(s * 0.32, s * y), QPointF(s * 0.68, s * y));
            }
            break;
        case PosIcon::trash:
            p.drawLine(QPointF(s * 0.18, s * 0.26), QPointF(s * 0.82, s * 0.26));
            p.drawLine(QPointF(s * 0.4, s * 0.16), QPointF(s * 0.6, s * 0.16));
            p.drawRoundedRect(QRectF(s * 0.26, s * 0.26, s * 0.48, s * 0.6), s * 0.05, s * 0.05);
            p.drawLine(QPointF(s * 0.43, s * 0.4), QPointF(s * 0.43, s * 0.74));
            p.drawLine(QPointF(s * 0.57, s * 0.4), QPointF(s * 0.57, s * 0.74));
            break;
        case PosIcon::pause:
            p.drawLine(QPointF(s * 0.38, s * 0.24), QPointF(s * 0.38, s * 0.76));
            p.drawLine(QPointF(s * 0.62, s * 0.24), QPointF(s * 0.62, s * 0.76));
            break;
        case PosIcon::pay:
            p.drawRoundedRect(QRectF(s * 0.12, s * 0.28, s * 0.76, s * 0.44), s * 0.06, s * 0.06);
            p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.1, s * 0.1);
            break;
        case PosIcon::more:
            // Filled as well as stroked, so the dots come out larger than their radius by half the
            // pen's width.
            p.setBrush(color);
            for (double x : {0.26, 0.5, 0.74}) {
                p.drawEllipse(QPointF(s * x, s * 0.5), s * 0.05, s * 0.05);
            }
            break;
        case PosIcon::cart: {
            QPainterPath path;
            path.moveTo(s * 0.1, s * 0.2);
            path.lineTo(s * 0.24, s * 0.2);
            path.lineTo(s * 0.34, s * 0.64);
            path.lineTo(s * 0.8, s * 0.64);
            path.lineTo(s * 0.88, s * 0.32);
            // Left open: the rim ends about where it meets the slanted side, and closing the path
            // would draw a line back to the handle.
            path.lineTo(s * 0.28, s * 0.32);
            p.drawPath(path);
            p.drawEllipse(QPointF(s * 0.38, s * 0.8), s * 0.06, s * 0.06);
            p.drawEllipse(QPointF(s * 0.74, s * 0.8), s * 0.06, s * 0.06);
            break;
        }
        case PosIcon::check:
            p.drawLine(QPointF(s * 0.2, s * 0.52), QPointF(s * 0.42, s * 0.74));
            p.drawLine(QPointF(s * 0.42, s * 0.74), QPointF(s * 0.82, s * 0.28));
            break;
        case PosIcon::cloudUpload: {
            QPainterPath cloud;
            cloud.moveTo(s * 0.28, s * 0.72);
            // Unlike drawArc, arcTo takes whole degrees, and a negative sweep runs clockwise. This
            // arc goes from the bottom of its circle round the left to the top.
            cloud.arcTo(QRectF(s * 0.08, s * 0.4, s * 0.32, s * 0.32), 270, -180);
            // arcTo first draws a line from where the path stands to the arc's start, which joins
            // the three bulges into one outline.
            cloud.arcTo(QRectF(s * 0.26, s * 0.2, s * 0.44, s * 0.44), 160, -150);
            cloud.arcTo(QRectF(s * 0.58, s * 0.4, s * 0.32, s * 0.32), 90, -180);
            // The last arc ends at the bottom of its circle, at a height of 0.72 like the starting
            // point, so closing the path draws the flat base.
            cloud.closeSubpath();
            p.drawPath(cloud);
            p.drawLine(QPointF(s * 0.5, s * 0.66), QPointF(s * 0.5, s * 0.42));
            p.drawLine(QPointF(s * 0.4, s * 0.52), QPointF(s * 0.5, s * 0.42));
            p.drawLine(QPointF(s * 0.6, s * 0.52), QPointF(s * 0.5, s * 0.42));
            break;
        }
        case PosIcon::printer:
            p.drawRect(QRectF(s * 0.3, s * 0.14, s * 0.4, s * 0.22));
            p.drawRoundedRect(QRectF(s * 0.14, s * 0.36, s * 0.72, s * 0.32), s * 0.05, s * 0.05);
            // The lower sheet starts inside the body, which ends at 0.68; with no fill, both
            // outlines show where they overlap.
            p.drawRect(QRectF(s * 0.3, s * 0.56, s * 0.4, s * 0.3));
            break;
        case PosIcon::held:
            p.drawRoundedRect(QRectF(s * 0.16, s * 0.3, s * 0.6, s * 0.54), s * 0.05, s * 0.05);
            // Only the top and right edges of the sheet behind are drawn, shifted up and to the
            // right of the front one.
            p.drawLine(QPointF(s * 0.26, s * 0.2), QPointF(s * 0.84, s * 0.2));
            p.drawLine(QPointF(s * 0.84, s * 0.2), QPointF(s * 0.84, s * 0.72));
            break;
    }
    // Undoes the shift, pen, brush and font set above, so a case must leave with break and not
    // return.
    p.restore();
}

// The size is in the pixmap's own pixels, as no device pixel ratio is set on it. It must be above
// 0, since a painter can't open an empty pixmap.
QIcon PosIcons::icon(PosIcon kind, const QColor& color, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined until filled; the transparent ground lets the button's
    // colour show around the strokes.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, kind, QRectF(0, 0, size, size), color);
    // The painter lets go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace corvel
