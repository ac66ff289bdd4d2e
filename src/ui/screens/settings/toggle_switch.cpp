/*
 * Paints a checkable button as a rounded track with a round thumb. QAbstractButton holds the
 * checked state and turns clicks and keys into toggles, so nothing is stored here: each paint
 * reads the checked, enabled, focus and direction state afresh. The size hint and the drawing
 * start from the same 52 by 32 base, but the hint goes through FingerSize and may be larger.
 */
#include "ui/screens/settings/toggle_switch.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>

#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    const Theme& theme = Theme::of(this);
    return {FingerSize::px(theme, 52), FingerSize::px(theme, 32)};
}

// A style change can alter the scaled size, so the layout is asked again as well as the picture; a
// direction change moves the thumb to the other end.
void ToggleSwitch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        update();
    }
    QAbstractButton::changeEvent(event);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::of(this);
    const ColorScheme& s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The switch is drawn at its own size in the middle of its hit area, which touch mode makes larger.
    QRectF drawn(0, 0, std::min(width(), theme.px(52)), std::min(height(), theme.px(32)));
    drawn.moveCenter(QRectF(rect()).center());
    // The pen is centred on the track's edge, so half of it falls outside. At a height of 32 the
    // track is 30, the pen 1.875, and the 1 pixel inset holds the outer half.
    const QRectF track = drawn.adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    const bool on = isChecked();
    QColor trackColor = on ? s.primary : s.surfaceContainerHighest;
    QColor thumbColor = on ? s.onPrimary : s.outline;
    // Must come before the pen is chosen: a disabled switch that is off draws its outline in this
    // faded thumb colour.
    if (!isEnabled()) {
        trackColor.setAlphaF(0.12f);
        thumbColor = s.onSurface;
        thumbColor.setAlphaF(0.38f);
    }
    p.setPen(on ? Qt::NoPen : QPen(isEnabled() ? s.outline : thumbColor, std::max(1.0, track.height() / 16)));
    p.setBrush(trackColor);
    p.drawRoundedRect(track, radius, radius);
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(drawn.adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
    const double thumb = on ? track.height() * 0.75 : track.height() * 0.5;
    // On in a left-to-right layout gives the right end, on in right-to-left the left end; off is
    // the reverse of each.
    const bool endSide = on != (layoutDirection() == Qt::RightToLeft);
    const double cx = endSide ? track.right() - radius : track.left() + radius;
    p.setPen(Qt::NoPen);
    p.setBrush(thumbColor);
    p.drawEllipse(QPointF(cx, track.center().y()), thumb / 2, thumb / 2);
}

}  // namespace corvel
