/*
 * Finds the largest scale at which a button's one-line label fits between the style's padding, and
 * paints it at that scale. Construction, a new label, a resize and a font or style change all end
 * in fit(), which alone changes m_scale and the shown text. paintEvent() reads both: at scale 1
 * the style paints the whole button, below it the label is drawn by hand. The two width queries
 * make the same allowances as fit(), so a width they return is one it accepts.
 */
#include "ui/screens/pos/fit_button.h"

#include <QEvent>
#include <QFontInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace corvel {

FitButton::FitButton(ButtonKind kind, const QString& text, QWidget* parent) : QPushButton(parent), m_full(text) {
    setProperty("kind", QString::fromLatin1(Buttons::kindName(kind)));
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Ignored keeps the text's size hint out of the layout's sums: the button can be made narrower
    // than its label, and the text fit() sets does not feed back into the width it was fitted to.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setToolTip(text);
    fit();
}

void FitButton::setFullText(const QString& text, const QString& suffix) {
    // The shown text counts too: after a fit that left it empty, the same label is fitted again
    // instead of skipped.
    if (text == m_full && suffix == m_suffix && !this->text().isEmpty()) {
        return;
    }
    m_full = text;
    m_suffix = suffix;
    setToolTip(text + suffix);
    fit();
}

void FitButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    fit();
}

void FitButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // Either change alters what fit() measured, the glyph widths or the padding. fit() sets no
    // font on the button, so it cannot set off another FontChange.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fit();
    }
}

double FitButton::smallestScale() const {
    const int pixels = QFontInfo(font()).pixelSize();
    // A 20 px font gives 12 / 20 = 0.6, raised to 0.7; 16 px gives 0.75; 10 px gives 1.2, cut to
    // 1, so small text never shrinks.
    return pixels > 0 ? std::clamp(double(kReadablePx) / pixels, kSmallest, 1.0) : kSmallest;
}

QFont FitButton::fontAt(double scale) const {
    QFont drawn = font();
    if (scale < 1.0) {
        // pixelSize() is -1 for a font set in points, which is then scaled in points.
        if (drawn.pixelSize() > 0) {
            const int pixels = drawn.pixelSize();
            // int() rounds down, so 13 px could land on 11; the floor of min(13, 12) keeps it at
            // 12, and a 10 px font is never enlarged to 12.
            drawn.setPixelSize(std::max({1, std::min(pixels, kReadablePx), int(pixels * scale)}));
        } else {
            drawn.setPointSizeF(drawn.pointSizeF() * scale);
        }
    }
    return drawn;
}

int FitButton::wholeNameWidth() const {
    if (m_full.isEmpty()) {
        return 0;
    }
    // What the style and the icon take around the label, as fit() measures it.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = m_full;
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // With 16 px of padding, a 16 px icon and a 60 px name, around is 16 + 24 + 4 = 44 and the
    // result 105; at that width fit() finds 61 px of room.
    const int around = option.rect.width() - contents.width() + (icon().isNull() ? 0 : iconSize().width() + 8) + 4;
    return around + QFontMetrics(fontAt(smallestScale())).horizontalAdvance(m_full) + 1;
}

int FitButton::fullSizeWidth(const QString& label) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = label;
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The current width cancels out here: only what the style takes off it remains, so the answer
    // does not depend on how wide the button is now.
    const int around = option.rect.width() - contents.width() + (icon().isNull() ? 0 : iconSize().width() + 8) + 4;
    return around + QFontMetrics(font()).horizontalAdvance(option.text) + 1;
}

void FitButton::fit() {
    if (m_full.isEmpty() && m_suffix.isEmpty()) {
        m_scale = 1.0;
        setText(QString());
        return;
    }
    // The room the style leaves for the label (its padding included), less the icon.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = m_full + m_suffix;
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int iconRoom = icon().isNull() ? 0 : iconSize().width() + 8;
    const int room = contents.width() - iconRoom - 4;
    QString text = m_full + m_suffix;
    // Measures through drawnFont(), which reads m_scale, so each trial scale of the loop below
    // counts at once.
    const auto width = [this](const QString& what) { return QFontMetrics(drawnFont()).horizontalAdvance(what); };
    const auto shrinkToFit = [&](const QString& what) {
        // Starts from full size on each call, so the name alone may end up larger than the whole
        // label could.
        m_scale = 1.0;
        const double smallest = smallestScale();
        while (width(what) > room && m_scale > smallest) {
            // The last step is cut to land exactly on the smallest scale, which also ends the
            // loop.
            m_scale = std::max(smallest, m_scale - 0.05);
        }
        return width(what) <= room;
    };
    // A suffix without a name is left as it is, since dropping it would leave nothing to show.
    if (!shrinkToFit(text) && !m_full.isEmpty()) {
        // The whole label shrinks first; then the key hint goes (the tooltip and the shortcut list keep it), and
        // the name, which matters most, is cut only when it does not fit alone even at the smallest size.
        text = m_full;
        if (!shrinkToFit(text)) {
            // On a very narrow button the padding and icon can push room below zero.
            text = QFontMetrics(drawnFont()).elidedText(m_full, Qt::ElideRight, std::max(0, room));
        }
    }
    if (text != this->text()) {
        setText(text);
    }
    // The scale may have changed while the text did not, and then setText() asks for no repaint.
    update();
}

void FitButton::paintEvent(QPaintEvent* event) {
    if (m_scale >= 1.0) {
        QPushButton::paintEvent(event);
        return;
    }
    // The style draws the frame; the label goes on top in the smaller font (a style sheet's font-size would
    // otherwise win over any font given to the painter).
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QFont drawn = drawnFont();
    const QFontMetrics metrics(drawn);
    const int textWidth = metrics.horizontalAdvance(text());
    const bool withIcon = !icon().isNull();
    const int gap = withIcon ? 8 : 0;
    const int iconWidth = withIcon ? iconSize().width() : 0;
    const int total = iconWidth + gap + textWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Icon, gap and text are centred as one block: 64 px in contents 100 wide starting at 10 begin
    // at 28. A 16 px icon then sits at 28 with the text at 52, or, right to left, at 76 with the
    // text at 28.
    int x = contents.left() + (contents.width() - total) / 2;
    if (withIcon) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const int iconX = rtl ? x + total - iconWidth : x;
        const QRect where(iconX, contents.top() + (contents.height() - iconSize().height()) / 2, iconWidth,
                          iconSize().height());
        icon().paint(&painter, where, Qt::AlignCenter, mode);
        if (!rtl) {
            x += iconWidth + gap;
        }
    }
    painter.setFont(drawn);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(QRect(x, contents.top(), textWidth, contents.height()), Qt::AlignCenter, text());
}

}  // namespace corvel
