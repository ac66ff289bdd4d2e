#include "ui/controls/choice_box.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/theme/theme.h"

namespace corvel {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void ChoiceBox::paintEvent(QPaintEvent* event) {
    // The style sheet hides the style's arrow box (see the theme's rules for corvel--ChoiceBox); the chevron is
    // drawn in its place.
    QComboBox::paintEvent(event);
    const Theme& theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = theme.scheme.onSurfaceVariant;
    if (!isEnabled()) {
        color.setAlphaF(0.38f);
    }
    p.setPen(QPen(color, std::max(1.5, theme.px(2) * 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double half = theme.px(5);
    const double cx = layoutDirection() == Qt::RightToLeft ? theme.px(18) : width() - theme.px(18);
    const double cy = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(cx - half, cy - half / 2);
    chevron.lineTo(cx, cy + half / 2);
    chevron.lineTo(cx + half, cy - half / 2);
    p.drawPath(chevron);
}

}  // namespace corvel
