/*
 * Paints line icons from coordinates given as fractions of the icon's side, so one drawing serves
 * every size. A button's icon goes from setButtonIcon(), which takes colour and direction from the
 * theme, through icon(), which gathers several sizes, to pixmap(), which sets up the painter for
 * draw(). The drawing helpers rely on that pen, brush and mirroring. The colour is fixed in the
 * pixels, so a button needs setButtonIcon() again after a theme change.
 */
#include "ui/screens/common/screen_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

#include "ui/controls/buttons.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The inset is the share of the side left free at each edge: box(20, 0.1) starts at (2, 2) with a
// side of 16.
QRectF box(double s, double inset) {
    return QRectF(s * inset, s * inset, s * (1 - 2 * inset), s * (1 - 2 * inset));
}

// The angle is the way the arrow points: 0 is right, 180 is left and, since y grows downwards, 90
// is down. Each barb runs back from the tip, turned 0.6 radians (about 34 degrees) to one side.
void arrowHead(QPainter& p, QPointF tip, double angleDegrees, double length) {
    const double a = angleDegrees * M_PI / 180.0;
    for (const double side : {-0.6, 0.6}) {
        p.drawLine(tip, tip - QPointF(std::cos(a + side), std::sin(a + side)) * length);
    }
}

// Path angles run counter-clockwise from three o'clock, so the negative sweeps go clockwise: up
// the left lobe, over the top, down the right one. Both outer lobes have their lowest point at
// 0.74, which makes the closing line a flat base.
void cloud(QPainter& p, double s) {
    QPainterPath path;
    path.moveTo(s * 0.25, s * 0.74);
    path.arcTo(QRectF(s * 0.06, s * 0.42, s * 0.34, s * 0.32), 270, -180);
    path.arcTo(QRectF(s * 0.24, s * 0.22, s * 0.44, s * 0.44), 160, -150);
    path.arcTo(QRectF(s * 0.6, s * 0.42, s * 0.32, s * 0.32), 90, -180);
    path.closeSubpath();
    p.drawPath(path);
}

void padlock(QPainter& p, double s, bool open) {
    p.drawRoundedRect(QRectF(s * 0.2, s * 0.45, s * 0.6, s * 0.45), s * 0.06, s * 0.06);
    QPainterPath shackle;
    const double right = open ? s * 0.18 : s * 0.32;
    shackle.moveTo(s * 0.32, s * 0.45);
    shackle.lineTo(s * 0.32, s * 0.3);
    shackle.arcTo(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.36), 180, -180);
    // Closed, the right leg reaches the body's top edge at 0.45; open, it stops at 0.3 and leaves
    // a gap.
    shackle.lineTo(s * 0.68, open ? s * 0.3 : s * 0.45);
    Q_UNUSED(right);
    p.drawPath(shackle);
    p.drawPoint(QPointF(s * 0.5, s * 0.66));
}

// Each case draws in a square from 0 to s. There is no default, so a glyph added to the enum
// without a case here gives an empty pixmap.
void draw(QPainter& p, Glyph glyph, double s) {
    switch (glyph) {
        case Glyph::Translate: {
            p.drawEllipse(box(s, 0.1));
            p.drawEllipse(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.8));
            p.drawLine(QPointF(s * 0.12, s * 0.5), QPointF(s * 0.88, s * 0.5));
            p.drawLine(QPointF(s * 0.2, s * 0.3), QPointF(s * 0.8, s * 0.3));
            p.drawLine(QPointF(s * 0.2, s * 0.7), QPointF(s * 0.8, s * 0.7));
            break;
        }
        case Glyph::Settings: {
            p.drawEllipse(QPointF(s / 2, s / 2), s * 0.12, s * 0.12);
            QPainterPath gear;
            for (int i = 0; i < 16; ++i) {
                // Sixteen points lie 22.5 degrees apart and alternate between radius 0.4 and 0.3,
                // which gives eight teeth.
                const double a = i * M_PI / 8 + M_PI / 16;
                const double r = (i % 2 == 0) ? s * 0.4 : s * 0.3;
                const QPointF point(s / 2 + r * std::cos(a), s / 2 + r * std::sin(a));
                if (i == 0) {
                    gear.moveTo(point);
                } else {
                    gear.lineTo(point);
                }
            }
            gear.closeSubpath();
            p.drawPath(gear);
            break;
        }
        case Glyph::Diagnostics: {
            QPainterPath pulse;
            pulse.moveTo(s * 0.08, s * 0.55);
            pulse.lineTo(s * 0.3, s * 0.55);
            pulse.lineTo(s * 0.4, s * 0.25);
            pulse.lineTo(s * 0.55, s * 0.8);
            pulse.lineTo(s * 0.65, s * 0.45);
            pulse.lineTo(s * 0.92, s * 0.45);
            p.drawPath(pulse);
            break;
        }
        case Glyph::Refresh:
        case Glyph::Sync:
        case Glyph::SyncProblem: {
            // drawArc counts in sixteenths of a degree, hence the factor 16. The arcs cover 30 to
            // 180 and 210 to 360 degrees, leaving two gaps of 30.
            p.drawArc(box(s, 0.18), 30 * 16, 150 * 16);
            p.drawArc(box(s, 0.18), 210 * 16, 150 * 16);
            // The radius must match the arcs' box: half of 1 - 2 * 0.18 is 0.32. The arrow tips
            // sit at 30 and 210 degrees, where the arcs start; the sine is negated because y grows
            // downwards.
            const double r = s * 0.32;
            const QPointF c(s / 2, s / 2);
            const QPointF end1 = c + QPointF(std::cos(M_PI / 6) * r, -std::sin(M_PI / 6) * r);
            const QPointF end2 = c - QPointF(std::cos(M_PI / 6) * r, -std::sin(M_PI / 6) * r);
            arrowHead(p, end1, -60 + 180, s * 0.14);
            if (glyph != Glyph::Refresh) {
                arrowHead(p, end2, 120 + 180, s * 0.14);
            }
            if (glyph == Glyph::SyncProblem) {
                p.drawLine(QPointF(s / 2, s * 0.38), QPointF(s / 2, s * 0.54));
                p.drawPoint(QPointF(s / 2, s * 0.64));
            }
            break;
        }
        case Glyph::Copy:
            p.drawRoundedRect(QRectF(s * 0.32, s * 0.3, s * 0.5, s * 0.58), s * 0.05, s * 0.05);
            // Only the left and top edges of the rear sheet are drawn: with no brush set, the
            // front sheet would not hide lines behind it.
            p.drawPolyline(
                QPolygonF({QPointF(s * 0.18, s * 0.72), QPointF(s * 0.18, s * 0.12), QPointF(s * 0.66, s * 0.12)}));
            break;
        case Glyph::Logout:
            p.drawPolyline(QPolygonF({QPointF(s * 0.45, s * 0.15), QPointF(s * 0.15, s * 0.15),
                                      QPointF(s * 0.15, s * 0.85), QPointF(s * 0.45, s * 0.85)}));
            p.drawLine(QPointF(s * 0.38, s * 0.5), QPointF(s * 0.88, s * 0.5));
            arrowHead(p, QPointF(s * 0.88, s * 0.5), 0, s * 0.18);
            break;
        case Glyph::Back:
            p.drawLine(QPointF(s * 0.15, s * 0.5), QPointF(s * 0.85, s * 0.5));
            arrowHead(p, QPointF(s * 0.15, s * 0.5), 180, s * 0.28);
            break;
        case Glyph::Lock:
        case Glyph::LockOpen:
            padlock(p, s, glyph == Glyph::LockOpen);
            break;
        case Glyph::Shop: {
            p.drawRect(QRectF(s * 0.16, s * 0.45, s * 0.68, s * 0.42));
            p.drawPolyline(QPolygonF({QPointF(s * 0.1, s * 0.45), QPointF(s * 0.2, s * 0.15),
                                      QPointF(s * 0.8, s * 0.15), QPointF(s * 0.9, s * 0.45)}));
            p.drawRect(QRectF(s * 0.42, s * 0.62, s * 0.16, s * 0.25));
            break;
        }
        case Glyph::PointOfSale:
            p.drawRoundedRect(QRectF(s * 0.12, s * 0.5, s * 0.76, s * 0.36), s * 0.04, s * 0.04);
            p.drawRect(QRectF(s * 0.24, s * 0.14, s * 0.52, s * 0.24));
            p.drawLine(QPointF(s * 0.5, s * 0.38), QPointF(s * 0.5, s * 0.5));
            p.drawLine(QPointF(s * 0.26, s * 0.68), QPointF(s * 0.74, s * 0.68));
            break;
        case Glyph::CloudDone:
            cloud(p, s);
            p.drawPolyline(
                QPolygonF({QPointF(s * 0.38, s * 0.55), QPointF(s * 0.47, s * 0.63), QPointF(s * 0.63, s * 0.46)}));
            break;
        case Glyph::CloudOff:
            cloud(p, s);
            p.drawLine(QPointF(s * 0.1, s * 0.1), QPointF(s * 0.9, s * 0.9));
            break;
        case Glyph::Person:
            p.drawEllipse(QRectF(s * 0.34, s * 0.12, s * 0.32, s * 0.32));
            p.drawArc(QRectF(s * 0.16, s * 0.52, s * 0.68, s * 0.7), 0, 180 * 16);
            break;
        case Glyph::Swap:
            p.drawLine(QPointF(s * 0.15, s * 0.35), QPointF(s * 0.85, s * 0.35));
            arrowHead(p, QPointF(s * 0.85, s * 0.35), 0, s * 0.18);
            p.drawLine(QPointF(s * 0.15, s * 0.65), QPointF(s * 0.85, s * 0.65));
            arrowHead(p, QPointF(s * 0.15, s * 0.65), 180, s * 0.18);
            break;
        case Glyph::Eye:
        case Glyph::EyeOff: {
            QPainterPath eye;
            eye.moveTo(s * 0.08, s * 0.5);
            // A quadratic curve passes halfway to its control point, so the control at 0.1 puts
            // the upper lid at 0.3.
            eye.quadTo(s * 0.5, s * 0.1, s * 0.92, s * 0.5);
            eye.quadTo(s * 0.5, s * 0.9, s * 0.08, s * 0.5);
            p.drawPath(eye);
            p.drawEllipse(QPointF(s / 2, s / 2), s * 0.12, s * 0.12);
            if (glyph == Glyph::EyeOff) {
                p.drawLine(QPointF(s * 0.15, s * 0.15), QPointF(s * 0.85, s * 0.85));
            }
            break;
        }
        case Glyph::Dialpad:
            for (int row = 0; row < 4; ++row) {
                for (int col = 0; col < 3; ++col) {
                    // The last row keeps only its middle dot, for ten dots in all.
                    if (row == 3 && col != 1) {
                        continue;
                    }
                    p.drawEllipse(QPointF(s * (0.25 + 0.25 * col), s * (0.14 + 0.24 * row)), s * 0.05, s * 0.05);
                }
            }
            break;
        case Glyph::Shield: {
            QPainterPath shield;
            shield.moveTo(s * 0.5, s * 0.08);
            shield.lineTo(s * 0.85, s * 0.22);
            shield.cubicTo(s * 0.85, s * 0.6, s * 0.7, s * 0.8, s * 0.5, s * 0.92);
            shield.cubicTo(s * 0.3, s * 0.8, s * 0.15, s * 0.6, s * 0.15, s * 0.22);
            shield.closeSubpath();
            p.drawPath(shield);
            p.drawPolyline(
                QPolygonF({QPointF(s * 0.35, s * 0.5), QPointF(s * 0.46, s * 0.61), QPointF(s * 0.66, s * 0.4)}));
            break;
        }
        case Glyph::Check:
            p.drawPolyline(
                QPolygonF({QPointF(s * 0.18, s * 0.52), QPointF(s * 0.4, s * 0.74), QPointF(s * 0.82, s * 0.3)}));
            break;
        case Glyph::Database:
            p.drawEllipse(QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.2));
            p.drawLine(QPointF(s * 0.2, s * 0.2), QPointF(s * 0.2, s * 0.8));
            p.drawLine(QPointF(s * 0.8, s * 0.2), QPointF(s * 0.8, s * 0.8));
            // Sweeping 180 degrees from 180 draws the lower half of the ellipse, the front edge of
            // a disc.
            p.drawArc(QRectF(s * 0.2, s * 0.4, s * 0.6, s * 0.2), 180 * 16, 180 * 16);
            p.drawArc(QRectF(s * 0.2, s * 0.7, s * 0.6, s * 0.2), 180 * 16, 180 * 16);
            break;
        case Glyph::Wifi:
            for (const double r : {0.38, 0.26}) {
                // Both arcs share the centre (0.5, 0.75). For r = 0.38 the box starts at (0.12,
                // 0.37) with a side of 0.76.
                p.drawArc(QRectF(s * (0.5 - r), s * (0.75 - r), s * 2 * r, s * 2 * r), 45 * 16, 90 * 16);
            }
            p.drawEllipse(QPointF(s * 0.5, s * 0.72), s * 0.04, s * 0.04);
            break;
    }
}

// Swap points both ways, so it needs no mirroring.
bool mirrors(Glyph glyph) {
    return glyph == Glyph::Back || glyph == Glyph::Logout;
}

}  // namespace

QPixmap ScreenIcons::pixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio,
                            Qt::LayoutDirection direction) {
    // Rounding up keeps a fractional scale from cutting the edge: 15 at 1.5 gives 22.5, so 23
    // device pixels. The minimum of 1 avoids a null pixmap for size 0.
    const int device = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    QPixmap pixmap(device, device);
    // A new pixmap holds undefined pixels, so it is cleared first. The ratio is set before the
    // painter opens, so drawing uses logical units at any scale.
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (direction == Qt::RightToLeft && mirrors(glyph)) {
        // Together these map x to size - x; without the shift the flipped drawing would fall left
        // of the pixmap.
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }
    // The stroke grows with the icon, 2 units at 24 and 4 at 48, but never drops below 1.
    painter.setPen(QPen(color, std::max(1.0, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter, glyph, size);
    return pixmap;
}

QIcon ScreenIcons::icon(Glyph glyph, const QColor& color, Qt::LayoutDirection direction) {
    QIcon icon;
    // Each size is drawn at single and double density, twelve pixmaps per call, so QIcon can pick
    // a close match instead of stretching one.
    for (const int size : {16, 20, 24, 32, 48, 64}) {
        icon.addPixmap(pixmap(glyph, color, size, 1.0, direction));
        icon.addPixmap(pixmap(glyph, color, size, 2.0, direction));
    }
    return icon;
}

QPushButton* ScreenIcons::iconButton(Glyph glyph, const QString& tooltip, QWidget* parent) {
    QPushButton* button = Buttons::make(ButtonKind::Icon, QString(), parent);
    button->setToolTip(tooltip);
    // The button has no text, so assistive tools get the tooltip as its name.
    button->setAccessibleName(tooltip);
    setButtonIcon(button, glyph);
    return button;
}

void ScreenIcons::setButtonIcon(QPushButton* button, Glyph glyph) {
    const Theme& theme = Theme::of(button);
    const QString kind = button->property("kind").toString();
    // This colour stays for the icon kind and for a missing or unlisted "kind" property.
    QColor color = theme.scheme.onSurfaceVariant;
    if (kind == QLatin1String("filled")) {
        color = theme.scheme.onPrimary;
    } else if (kind == QLatin1String("outlined") || kind == QLatin1String("text")) {
        color = theme.scheme.primary;
    }
    button->setIcon(icon(glyph, color, theme.direction()));
    button->setIconSize(
        QSize(theme.px(kind == QLatin1String("icon") ? 24 : 20), theme.px(kind == QLatin1String("icon") ? 24 : 20)));
}

}  // namespace corvel
