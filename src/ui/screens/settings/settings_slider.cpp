/*
 * Draws a horizontal slider by hand and maps the mouse straight to a value, so a click on the
 * track brings the thumb there at once. Painting and mouse handling share trackStart and trackEnd,
 * which keeps the thumb under the pointer, mirrored as well when the layout runs right to left. A
 * left press puts the slider down, moves count while it is down, and the release ends the drag;
 * listeners hear of it through QSlider's own signals.
 */
#include "ui/screens/settings/settings_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/theme/theme.h"

namespace corvel {

SettingsSlider::SettingsSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setCursor(Qt::PointingHandCursor);
}

QSize SettingsSlider::sizeHint() const {
    const Theme& theme = Theme::of(this);
    return {theme.px(200), theme.px(32)};
}

void SettingsSlider::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = theme.px(10);
    const double left = trackStart();
    const double right = trackEnd();
    const double cy = height() / 2.0;
    // The covered share of the range, where an empty range gives 0 instead of dividing by zero. At
    // 10 of 0 to 40 it is 0.25: on a track from 10 to 210 the thumb's centre is at 60, or at 160
    // right to left.
    const double span = maximum() > minimum() ? double(sliderPosition() - minimum()) / (maximum() - minimum()) : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double x = rtl ? right - span * (right - left) : left + span * (right - left);
    QColor filled = theme.scheme.primary;
    if (!isEnabled()) {
        filled = theme.scheme.onSurface;
        filled.setAlphaF(0.38f);
    }
    const double track = std::max(2, theme.px(4));
    p.setPen(Qt::NoPen);
    p.setBrush(theme.scheme.surfaceContainerHighest);
    p.drawRoundedRect(QRectF(left, cy - track / 2, right - left, track), track / 2, track / 2);
    p.setBrush(filled);
    const QRectF done =
        rtl ? QRectF(x, cy - track / 2, right - x, track) : QRectF(left, cy - track / 2, x - left, track);
    p.drawRoundedRect(done, track / 2, track / 2);
    // The steps, as small dots on the track.
    const int steps = (maximum() - minimum()) / std::max(1, singleStep());
    // Both ends get a dot, so 16 steps draw 17; a finer slider, such as one of 40 steps, draws
    // none.
    if (steps > 0 && steps <= 20) {
        p.setBrush(theme.scheme.onSurfaceVariant);
        for (int i = 0; i <= steps; ++i) {
            const double tx = left + (right - left) * i / steps;
            p.drawEllipse(QPointF(tx, cy), track / 3, track / 3);
        }
    }
    p.setBrush(filled);
    p.setPen(QPen(theme.scheme.surface, std::max(1, theme.px(2))));
    p.drawEllipse(QPointF(x, cy), radius - 1, radius - 1);
    if (hasFocus()) {
        p.setPen(QPen(theme.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(x, cy), radius + 2, radius + 2);
    }
}

}  // namespace corvel

namespace corvel {

double SettingsSlider::trackStart() const {
    return Theme::of(this).px(10);
}

double SettingsSlider::trackEnd() const {
    return width() - Theme::of(this).px(10);
}

int SettingsSlider::valueAt(double x) const {
    // At least 1, so a widget narrower than its two insets does not divide by zero.
    const double span = std::max(1.0, trackEnd() - trackStart());
    double fraction = std::clamp((x - trackStart()) / span, 0.0, 1.0);
    if (layoutDirection() == Qt::RightToLeft) {
        fraction = 1.0 - fraction;
    }
    const double raw = minimum() + fraction * (maximum() - minimum());
    const int step = std::max(1, singleStep());
    // Steps count from the minimum, not from zero: in a range of 5 to 25 with step 10, a raw 16 is
    // 1.1 steps and gives 15.
    return minimum() + static_cast<int>(std::lround((raw - minimum()) / step)) * step;
}

void SettingsSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Down comes first: Qt emits sliderMoved only for a slider that is down, and the move and
    // release handlers test the same state.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
}

void SettingsSlider::mouseMoveEvent(QMouseEvent* event) {
    if (isSliderDown()) {
        setSliderPosition(valueAt(event->position().x()));
        event->accept();
    }
}

void SettingsSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (isSliderDown() && event->button() == Qt::LeftButton) {
        // The last position is set before the slider goes up, since with tracking off Qt takes the
        // position over as the value at that moment.
        setSliderPosition(valueAt(event->position().x()));
        setSliderDown(false);
        event->accept();
    }
}

}  // namespace corvel
