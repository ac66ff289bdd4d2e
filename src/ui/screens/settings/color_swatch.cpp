/*
 * Paints one colour as a round, focusable button. The widget's area and the circle are sized
 * apart: sizeHint asks for room for a finger, while painting centres a circle of at most px(36) in
 * whatever room it got. A click does not mark the swatch; its owner does that through setSelected.
 */
#include "ui/screens/settings/color_swatch.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>

#include "ui/controls/icon_set.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

ColorSwatch::ColorSwatch(uint32_t color, QWidget* parent) : QAbstractButton(parent), m_color(color) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QColor::fromRgba(color).name());
}

void ColorSwatch::setSelected(bool selected) {
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

QSize ColorSwatch::sizeHint() const {
    // The circle keeps its size; a finger's hit area around it may be larger.
    const int side = FingerSize::px(Theme::of(this), 36);
    return {side, side};
}

void ColorSwatch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange) {
        updateGeometry();
        update();
    }
    QAbstractButton::changeEvent(event);
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With px(36) equal to 36 in a 48 by 48 widget, the square spans 6 to 42, the circle 8 to 40,
    // and the check mark is 22 wide (32 times 0.7, cut).
    QRectF drawn(0, 0, std::min(width(), theme.px(36)), std::min(height(), theme.px(36)));
    drawn.moveCenter(QRectF(rect()).center());
    const QRectF circle = drawn.adjusted(2, 2, -2, -2);
    p.setPen(hasFocus() ? QPen(theme.scheme.onSurface, 2) : QPen(theme.scheme.outlineVariant, 1));
    p.setBrush(QColor::fromRgba(m_color));
    p.drawEllipse(circle);
    if (m_selected) {
        const int icon = static_cast<int>(circle.width() * 0.7);
        const QPointF corner = circle.center() - QPointF(icon / 2.0, icon / 2.0);
        p.drawPixmap(corner, IconSet::pixmap(Icon::CheckCircle, Qt::white, icon, devicePixelRatioF()));
    }
}

}  // namespace corvel
