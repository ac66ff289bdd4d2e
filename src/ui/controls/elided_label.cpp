#include "ui/controls/elided_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <cmath>

namespace corvel {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setProperty("elidesByDesign", true);
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // The advance rounded up: rounded to the nearest pixel it can fall short of what the elision measures, and a
    // label given its whole hint would still end with an ellipsis.
    const int advance = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full)));
    return QSize(advance + margins.left() + margins.right() + 2 * margin(), QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        elide();
    }
}

void ElidedLabel::elide() {
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = QFontMetricsF(font()).elidedText(m_full, Qt::ElideRight, std::max(0, room));
    if (shown != text()) {
        setText(shown);
    }
}

}  // namespace corvel
