#include "ui/screens/pos/fit_button.h"

#include <QEvent>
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

void FitButton::setFullText(const QString& text) {
    if (text == m_full && !this->text().isEmpty()) {
        return;
    }
    m_full = text;
    setToolTip(text);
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
    if (m_full.isEmpty()) {
        setText(QString());
        return;
    }
    // Room left once the icon and the style's padding are taken.
    const int iconRoom = icon().isNull() ? 0 : iconSize().width() + 6;
    const int room = width() - iconRoom - 28;
    const QString shown = room > 0 ? fontMetrics().elidedText(m_full, Qt::ElideRight, room) : m_full;
    if (shown != text()) {
        setText(shown);
    }
}

}  // namespace corvel
