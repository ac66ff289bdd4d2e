/*
 * Draws a combo box whose arrow is painted by hand: a style sheet blanks the style's arrow and
 * reserves a strip for it, and the paint handler strokes a chevron over the finished field. Sizes
 * and colours are read from the theme at each use, so a style change brings both up to date.
 */
#include "ui/screens/settings/choice_box.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/theme/theme.h"

namespace corvel {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    applyLook();
}

void ChoiceBox::applyLook() {
    const Theme& theme = Theme::of(this);
    // The style's own arrow button is hidden; the chevron is drawn in its place.
    const QString sheet = QStringLiteral(
                              "QComboBox::drop-down { border: none; width: %1px; } "
                              "QComboBox::down-arrow { image: none; width: 0; height: 0; border: none; }")
                              .arg(theme.px(32));
    // Setting a style sheet raises StyleChange, which comes back here through changeEvent; the
    // comparison ends that loop.
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
}

void ChoiceBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange) {
        applyLook();
    }
    QComboBox::changeEvent(event);
}

void ChoiceBox::paintEvent(QPaintEvent* event) {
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
    // The chevron changes sides for right-to-left. With px(n) equal to n and a height of 40, its
    // arms run from 17.5 down to 22.5.
    const double cx = layoutDirection() == Qt::RightToLeft ? theme.px(18) : width() - theme.px(18);
    const double cy = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(cx - half, cy - half / 2);
    chevron.lineTo(cx, cy + half / 2);
    chevron.lineTo(cx + half, cy - half / 2);
    p.drawPath(chevron);
}

}  // namespace corvel
