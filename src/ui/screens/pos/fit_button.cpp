#include "ui/screens/pos/fit_button.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace corvel {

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
    const QFontMetrics metrics = fontMetrics();
    QString text = m_full + m_suffix;
    if (!m_full.isEmpty() && metrics.horizontalAdvance(text) > room) {
        // The name matters more than the key hint (the tooltip and the shortcut list keep it): the hint goes
        // before the name is cut.
        const int nameRoom = room - metrics.horizontalAdvance(m_suffix);
        if (metrics.horizontalAdvance(m_full) <= room) {
            text = m_full;
        } else if (nameRoom > 0) {
            text = metrics.elidedText(m_full, Qt::ElideRight, nameRoom) + m_suffix;
        }
    }
    if (text != this->text()) {
        setText(text);
    }
}

}  // namespace corvel
