#include "ui/screens/pos/fit_button.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <cmath>

namespace corvel {

namespace {

// font at scale of its size; the style sheets give sizes in pixels, the defaults in points.
QFont scaled(const QFont& font, double scale) {
    QFont smaller = font;
    if (font.pixelSize() > 0) {
        smaller.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * scale))));
    } else {
        smaller.setPointSizeF(std::max(1.0, font.pointSizeF() * scale));
    }
    return smaller;
}

// The largest font between the styled size and its smallest share at which text fits room; none when it fits
// only below that share.
std::optional<QFont> fittingFont(const QFont& font, const QString& text, int room, double minScale) {
    const int full = QFontMetrics(font).horizontalAdvance(text);
    if (full <= room) {
        return font;
    }
    double scale = static_cast<double>(room) / full;
    // Text widths do not shrink exactly with the size (hinting, whole pixels): step down until it fits.
    while (scale >= minScale) {
        const QFont candidate = scaled(font, scale);
        if (QFontMetrics(candidate).horizontalAdvance(text) <= room) {
            return candidate;
        }
        scale -= 0.02;
    }
    return std::nullopt;
}

}  // namespace

FitButton::FitButton(ButtonKind kind, const QString& text, QWidget* parent) : QPushButton(parent), m_full(text) {
    setProperty("kind", QString::fromLatin1(Buttons::kindName(kind)));
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setToolTip(text);
    fit();
}

void FitButton::setFullText(const QString& text, const QString& suffix) {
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fit();
    }
}

void FitButton::fit() {
    if (m_full.isEmpty() && m_suffix.isEmpty()) {
        m_fitted.reset();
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
    const QFont styled = font();
    // An icon button keeps the style's drawing, at the styled size.
    const double minScale = icon().isNull() ? kMinScale : 1.0;
    QString text = m_full + m_suffix;
    std::optional<QFont> chosen = fittingFont(styled, text, room, minScale);
    if (!chosen && !m_full.isEmpty()) {
        // The name matters more than the key hint (the tooltip and the shortcut list keep it): the hint goes
        // before the name is cut.
        chosen = fittingFont(styled, m_full, room, minScale);
        if (chosen) {
            text = m_full;
        } else {
            chosen = scaled(styled, minScale);
            const QFontMetrics smallest(*chosen);
            const int nameRoom = room - smallest.horizontalAdvance(m_suffix);
            if (nameRoom > 0) {
                text = smallest.elidedText(m_full, Qt::ElideRight, nameRoom) + m_suffix;
            }
        }
    }
    // Drawn by the style while the styled size fits (icons and all); a smaller label is drawn here.
    if (chosen && *chosen != styled && room > 0) {
        m_fitted = chosen;
    } else {
        m_fitted.reset();
    }
    if (text != this->text()) {
        setText(text);
    }
    update();
}

void FitButton::paintEvent(QPaintEvent* event) {
    if (!m_fitted || !icon().isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString label = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    option.text = label;
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.setFont(*m_fitted);
    style()->drawItemText(&painter, contents, Qt::AlignCenter | Qt::TextHideMnemonic, option.palette, isEnabled(),
                          label, QPalette::ButtonText);
}

}  // namespace corvel
