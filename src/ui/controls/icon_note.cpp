/*
 * Lays out an icon beside wrapped text and takes the measures of both from the theme. The
 * constructor builds the row once; applyMetrics() then sets margins, pixmap and style sheets, and
 * changeEvent() runs it again on a style change.
 */
#include "ui/controls/icon_note.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/theme/theme.h"

namespace corvel {

IconNote::IconNote(Icon icon, const QColor& color, bool banded, QWidget* parent)
    : QFrame(parent), m_kind(icon), m_color(color), m_banded(banded) {
    auto* row = new QHBoxLayout(this);
    m_icon = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // Comes last, as it works on the layout and both labels.
    applyMetrics();
}

void IconNote::setText(const QString& text) {
    m_text->setText(text);
}

QString IconNote::text() const {
    return m_text->text();
}

void IconNote::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        applyMetrics();
    }
}

void IconNote::applyMetrics() {
    const Theme& theme = Theme::of(this);
    const int pad = m_banded ? theme.px(8) : 0;
    layout()->setContentsMargins(pad, pad, pad, pad);
    static_cast<QHBoxLayout*>(layout())->setSpacing(theme.px(8));
    const int iconSize = theme.px(20);
    m_icon->setPixmap(IconSet::pixmap(m_kind, m_color, iconSize, devicePixelRatioF(), Theme::of(this).direction()));
    m_icon->setFixedSize(iconSize, iconSize);
    // Set only when it changes: a new style sheet sends the style change that calls this again.
    const QString textSheet = QStringLiteral("color: %1;").arg(m_color.name());
    if (m_text->styleSheet() != textSheet) {
        m_text->setStyleSheet(textSheet);
    }
    if (m_banded) {
        QColor band = m_color;
        // In eight bits this alpha is 46, so the colour #c62828 gives the band #2ec62828.
        band.setAlphaF(0.18f);
        // Matched by a property rather than the class name, which the style sheet would need namespaced.
        setProperty("noteBand", true);
        // The labels do not carry the property, so the band is painted once behind the whole note
        // and not again under each child. The property is set before the sheet, so the rule
        // matches as soon as it is applied.
        const QString sheet = QStringLiteral("*[noteBand=\"true\"] { background: %1; border-radius: %2px; }")
                                  .arg(band.name(QColor::HexArgb))
                                  .arg(theme.px(6));
        if (styleSheet() != sheet) {
            setStyleSheet(sheet);
        }
    }
}

}  // namespace corvel
