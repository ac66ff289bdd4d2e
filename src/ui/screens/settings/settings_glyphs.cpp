/*
 * Paints the settings icons in code, so they take on the requested colour, size and pixel ratio.
 * Each public method gets a transparent pixmap from canvas, draws on it with coordinates given as
 * fractions of the logical size, and returns it. The stroke width grows with the size but has a
 * lower limit that keeps small icons visible. No state is kept between calls.
 */
#include "ui/screens/settings/settings_glyphs.h"

#include "ui/screens/pos/pos_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corvel {

namespace {

QPixmap canvas(int size, qreal ratio) {
    // Rounding up avoids cutting off a partial pixel: size 15 at ratio 1.5 gives 22.5, so 23
    // device pixels. The minimum of 1 keeps the pixmap from being null at size 0.
    const int device = std::max(1, static_cast<int>(std::ceil(size * ratio)));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    // From here on painters work in logical units, so drawing code uses 0 to size whatever the
    // ratio.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

QPixmap SettingsGlyphs::pixmap(Kind kind, const QColor& color, int size, qreal ratio, bool rightToLeft) {
    QPixmap pixmap = canvas(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // Size 24 gives a width of 2; size 12 would give 1 and is raised to 1.5.
    const double w = std::max(1.5, s / 12.0);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (kind == Kind::back) {
        if (rightToLeft) {
            // Together these map x to s - x, so the arrow's tip moves from 0.2 s to 0.8 s and
            // points right.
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
        // The arc starts at the left end of its rectangle, at height 0.3 s, where the leg stopped,
        // and runs clockwise over the top to 0.68 s. Negative sweeps are clockwise in Qt.
        shackle.arcTo(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.4), 180, -180);
        shackle.lineTo(s * 0.68, s * 0.45);
    } else {
        shackle.moveTo(s * 0.32, s * 0.45);
        shackle.lineTo(s * 0.32, s * 0.25);
        shackle.arcTo(QRectF(s * 0.32, s * 0.05, s * 0.36, s * 0.4), 180, -180);
        // The right leg stops at 0.3 s, while the body begins at 0.45 s; that gap makes the lock
        // look open.
        shackle.lineTo(s * 0.68, s * 0.3);
    }
    p.drawPath(shackle);
    // The filled body is painted after the shackle and covers the ends of its legs.
    p.setBrush(color);
    p.drawRoundedRect(body, s * 0.06, s * 0.06);
    return pixmap;
}

QPixmap SettingsGlyphs::tab(int tabIndex, const QColor& color, int size, qreal ratio) {
    QPixmap pixmap = canvas(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(QPen(color, std::max(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The case numbers are tab positions, so reordering the tabs means renumbering here; an index
    // without a case gets the shield.
    switch (tabIndex) {
        case 0: {  // connection: a cloud
            QPainterPath cloud;
            cloud.moveTo(s * 0.25, s * 0.75);
            // The path begins at the bottom of the left arc and passes clockwise through three
            // arcs, which arcTo joins with straight lines. The last ends at 0.75 s, level with the
            // start, so closing the path draws a flat base.
            cloud.arcTo(QRectF(s * 0.08, s * 0.45, s * 0.34, s * 0.3), 270, -180);
            cloud.arcTo(QRectF(s * 0.25, s * 0.22, s * 0.42, s * 0.42), 160, -150);
            cloud.arcTo(QRectF(s * 0.6, s * 0.45, s * 0.32, s * 0.3), 90, -180);
            cloud.closeSubpath();
            p.drawPath(cloud);
            break;
        }
        case 1:  // point of sale: a till with its display
            p.drawRoundedRect(QRectF(s * 0.15, s * 0.5, s * 0.7, s * 0.35), s * 0.05, s * 0.05);
            p.drawRect(QRectF(s * 0.3, s * 0.18, s * 0.4, s * 0.22));
            p.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.5, s * 0.5));
            break;
        case 2:  // printing: a printer
            p.drawRect(QRectF(s * 0.3, s * 0.15, s * 0.4, s * 0.2));
            p.drawRoundedRect(QRectF(s * 0.12, s * 0.35, s * 0.76, s * 0.32), s * 0.05, s * 0.05);
            p.drawRect(QRectF(s * 0.3, s * 0.55, s * 0.4, s * 0.3));
            break;
        case 3:  // labels: the sale screen's price tag
            PosIcons::paint(p, PosIcon::category, QRectF(0, 0, s, s), color);
            break;
        case 4: {  // interface: a palette
            p.drawEllipse(QRectF(s * 0.12, s * 0.15, s * 0.76, s * 0.7));
            // The brush is set only after the outline, which therefore stays hollow while the dots
            // are filled.
            p.setBrush(color);
            for (const QPointF& dot : {QPointF(0.35, 0.35), QPointF(0.55, 0.3), QPointF(0.68, 0.48)}) {
                p.drawEllipse(QPointF(s * dot.x(), s * dot.y()), s * 0.05, s * 0.05);
            }
            break;
        }
        case 5:  // screens: a monitor
            p.drawRoundedRect(QRectF(s * 0.12, s * 0.18, s * 0.76, s * 0.5), s * 0.04, s * 0.04);
            p.drawLine(QPointF(s * 0.5, s * 0.68), QPointF(s * 0.5, s * 0.82));
            p.drawLine(QPointF(s * 0.32, s * 0.82), QPointF(s * 0.68, s * 0.82));
            break;
        case 6:  // database: stacked disks
            for (int i = 0; i < 3; ++i) {
                // The tops fall at 0.15, 0.39 and 0.63 of the size; with a height of 0.2 this
                // leaves gaps of 0.04.
                p.drawRoundedRect(QRectF(s * 0.18, s * (0.15 + i * 0.24), s * 0.64, s * 0.2), s * 0.04, s * 0.04);
            }
            break;
        default: {  // permissions and security: a shield (with a check for security)
            QPainterPath shield;
            shield.moveTo(s * 0.5, s * 0.1);
            shield.lineTo(s * 0.85, s * 0.22);
            shield.cubicTo(s * 0.85, s * 0.6, s * 0.7, s * 0.8, s * 0.5, s * 0.92);
            shield.cubicTo(s * 0.3, s * 0.8, s * 0.15, s * 0.6, s * 0.15, s * 0.22);
            shield.closeSubpath();
            p.drawPath(shield);
            if (tabIndex == 8) {
                QPainterPath check;
                check.moveTo(s * 0.35, s * 0.5);
                check.lineTo(s * 0.47, s * 0.62);
                check.lineTo(s * 0.67, s * 0.4);
                p.drawPath(check);
            } else {
                p.drawEllipse(QPointF(s * 0.5, s * 0.4), s * 0.08, s * 0.08);
                p.drawLine(QPointF(s * 0.36, s * 0.66), QPointF(s * 0.64, s * 0.66));
            }
            break;
        }
    }
    return pixmap;
}

QPixmap SettingsGlyphs::ring(const QColor& color, int size, qreal ratio, int angle) {
    QPixmap pixmap = canvas(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(1.5, size / 8.0);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap));
    // The inset of a full stroke width keeps the line, which extends half its width beyond the
    // arc, inside the pixmap.
    const QRectF area = QRectF(0, 0, size, size).adjusted(w, w, -w, -w);
    // drawArc counts in sixteenths of a degree, counterclockwise, so the negated angle turns the
    // ring clockwise as it grows. The 270 degree span leaves a quarter open: angle 90 starts the
    // arc at the bottom.
    p.drawArc(area, -angle * 16, 270 * 16);
    return pixmap;
}

}  // namespace corvel
