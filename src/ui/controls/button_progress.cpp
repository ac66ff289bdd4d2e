/*
 * Swaps a button's label and icon for a ring and puts them back afterwards, keeping both, along
 * with the button's earlier minimum size, in the meantime. The busy flag tells the first call,
 * which saves that size, from repeats, which only collect a label or icon set since. An event
 * filter on the button keeps the ring centred when it is resized while busy.
 */
#include "ui/controls/button_progress.h"

#include <QEvent>
#include <QPushButton>

#include "l10n/tr_context.h"
#include "ui/controls/progress_ring.h"
#include "ui/theme/theme.h"

namespace corvel {

ButtonProgress::ButtonProgress(QPushButton* button) : QObject(button), m_button(button) {
    m_ring = new ProgressRing(Theme::of(button).px(22), button);
    m_ring->hide();
    button->installEventFilter(this);
}

void ButtonProgress::setBusy(bool busy) {
    if (busy) {
        // Only the first busy call saves the minimum: a repeat would store the widened one, and
        // the old size would be lost. The width is read before the label is cleared, as the size
        // hint depends on it.
        if (!m_busy) {
            m_minimum = m_button->minimumSize();
            // A button not laid out yet has a placeholder size: its label's width is what it will need.
            const int width = m_button->isVisible() ? m_button->width() : m_button->sizeHint().width();
            m_button->setMinimumWidth(std::max(width, m_minimum.width()));
        }
        if (!m_button->text().isEmpty()) {
            m_text = m_button->text();
            m_button->setText(QString());
        }
        if (!m_button->icon().isNull()) {
            m_icon = m_button->icon();
            m_button->setIcon(QIcon());
        }
        m_busy = true;
        m_button->setEnabled(false);
        m_button->setAccessibleName(m_text);
        m_button->setAccessibleDescription(TrContext::tr(m_button, QStringLiteral("common.working")));
        const Theme& theme = Theme::of(m_button);
        // If px leaves its values unscaled, a button 24 high gets a ring of min(22, 16) = 16.
        m_ring->setDiameter(std::min(theme.px(22), std::max(1, m_button->height() - theme.px(8))));
        // On the greyed face of a disabled button the label's own colour would vanish.
        m_ring->setColor(theme.scheme.primary);
        place();
        m_ring->show();
        m_ring->raise();
        return;
    }
    if (!m_busy) {
        return;
    }
    m_busy = false;
    m_ring->hide();
    // A label set since the last busy call is kept over the saved one.
    if (m_button->text().isEmpty()) {
        m_button->setText(m_text);
    }
    if (m_button->icon().isNull()) {
        m_button->setIcon(m_icon);
    }
    m_text.clear();
    m_icon = QIcon();
    m_button->setMinimumSize(m_minimum);
    m_button->setAccessibleName(QString());
    m_button->setAccessibleDescription(QString());
}

bool ButtonProgress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_button && m_busy && event->type() == QEvent::Resize) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

void ButtonProgress::place() {
    m_ring->move((m_button->width() - m_ring->width()) / 2, (m_button->height() - m_ring->height()) / 2);
}

}  // namespace corvel
