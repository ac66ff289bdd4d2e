/*
 * Draws a theme choice as a small clickable card. Painting works with two colour sources: the
 * card's own scheme, worked out from the preset's seed colour, fills the inside, while the theme
 * in use gives the sizes, the font, the border and the focus ring. A change of selection leads
 * only to a repaint, but a style change also makes the layout ask for the size again, since the
 * size comes from the theme.
 */
#include "ui/screens/settings/preset_card.h"

#include <QEvent>
#include <QPainter>

#include "ui/controls/icon_set.h"
#include "ui/controls/painted_text.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_builder.h"

namespace corvel {

PresetCard::PresetCard(const ThemePreset& preset, const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_preset(preset) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PresetCard::setSelected(bool selected) {
    // Setting the same state again costs no repaint, so a caller may set all its cards after one
    // choice.
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

QSize PresetCard::sizeHint() const {
    const Theme& theme = Theme::of(this);
    return {theme.px(132), theme.px(96)};
}

void PresetCard::changeEvent(QEvent* event) {
    // With a fixed size policy the hint is the card's real size, so a new theme scale needs
    // updateGeometry; update alone would repaint at the old size.
    if (event->type() == QEvent::StyleChange) {
        updateGeometry();
        update();
    }
    QAbstractButton::changeEvent(event);
}

void PresetCard::paintEvent(QPaintEvent*) {
    const Theme& current = Theme::of(this);
    const UiStyle style = ThemeBuilder::styleOf(QString::fromLatin1(m_preset.style));
    const ColorScheme own = ColorScheme::fromSeed(
        m_preset.color, m_preset.dark, style == UiStyle::Modern ? SchemeVariant::Vibrant : SchemeVariant::TonalSpot);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = current.px(10);
    const double border = m_selected ? current.px(3) : std::max(1, current.px(1));
    // A pen is centred on its path, so the frame moves in by half the border to keep the stroke
    // inside the widget. The border is a double: a width of 1 gives 0.5, not 0.
    const QRectF frame = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(m_selected ? current.scheme.primary : current.scheme.outlineVariant, border));
    p.setBrush(own.surface);
    p.drawRoundedRect(frame, radius, radius);

    const double pad = current.px(8);
    const QRectF inner = frame.adjusted(pad, pad, -pad, -pad);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The colour strip across the top.
    p.setPen(Qt::NoPen);
    p.setBrush(own.primary);
    p.drawRoundedRect(QRectF(inner.left(), inner.top(), inner.width(), current.px(10)), current.px(3), current.px(3));
    // Two mock text lines and a mock button.
    const double rowTop = inner.top() + current.px(18);
    // With a scale of 1 and a border of 1, inner is 115 wide: the button takes 36.8 and, after the
    // gap of 8, the text lines get 70.2.
    const double buttonWidth = inner.width() * 0.32;
    const QRectF button(rtl ? inner.left() : inner.right() - buttonWidth, rowTop, buttonWidth, current.px(18));
    p.setBrush(own.primaryContainer);
    p.drawRoundedRect(button, current.px(9), current.px(9));
    const double lineWidth = inner.width() - buttonWidth - current.px(8);
    const double lineLeft = rtl ? inner.right() - lineWidth : inner.left();
    p.setBrush(own.onSurface);
    p.drawRoundedRect(QRectF(lineLeft, rowTop + current.px(2), lineWidth, current.px(5)), 2, 2);
    p.setBrush(own.onSurfaceVariant);
    p.drawRoundedRect(QRectF(rtl ? inner.right() - lineWidth * 0.7 : lineLeft, rowTop + current.px(11), lineWidth * 0.7,
                             current.px(4)),
                      2, 2);
    // The name, with a check mark when selected.
    const QRectF nameArea(inner.left(), inner.bottom() - current.px(20), inner.width(), current.px(20));
    QFont font = current.fontAt(12, m_selected ? 700 : 500);
    p.setFont(font);
    p.setPen(own.onSurface);
    QRectF textArea = nameArea;
    if (m_selected) {
        const int icon = current.px(16);
        const QRectF iconRect(rtl ? nameArea.left() : nameArea.right() - icon, nameArea.center().y() - icon / 2.0, icon,
                              icon);
        p.drawPixmap(iconRect.toRect(), IconSet::pixmap(Icon::CheckCircle, own.primary, icon, devicePixelRatioF()));
        // The name gives up the icon's width and 2 more pixels on the icon's side, so its elision
        // below ends before the check mark.
        textArea = rtl ? nameArea.adjusted(icon + 2, 0, 0, 0) : nameArea.adjusted(0, 0, -icon - 2, 0);
    }
    const QString name = p.fontMetrics().elidedText(text(), Qt::ElideRight, int(textArea.width()));
    PaintedText::draw(p, textArea, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), name,
                      PaintedText::Elision::byDesign);
    if (hasFocus()) {
        p.setPen(QPen(current.scheme.primary, 1, Qt::DashLine));
        // The brush of the mock lines is still set here and would fill the whole card.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

}  // namespace corvel
