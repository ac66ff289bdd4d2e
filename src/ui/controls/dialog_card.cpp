#include "ui/controls/dialog_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/controls/content_scroll.h"
#include "ui/theme/theme.h"

namespace corvel {

DialogCard::DialogCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("dialogCard"));
    setProperty("dialogCard", true);
    auto* column = new QVBoxLayout(this);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setProperty("role", QStringLiteral("headline"));
    m_title->setWordWrap(true);
    m_title->setVisible(!title.isEmpty());
    m_titleIcon = new QLabel(this);
    m_titleIcon->hide();
    auto* heading = new QHBoxLayout();
    heading->addWidget(m_titleIcon, 0, Qt::AlignTop);
    heading->addWidget(m_title, 1);
    column->addLayout(heading);
    m_body = new QVBoxLayout();
    m_bodyRow = new QHBoxLayout();
    m_bodyRow->setContentsMargins(0, 0, 0, 0);
    m_bodyRow->addLayout(m_body, 1);
    column->addLayout(m_bodyRow, 1);
    m_buttons = new QHBoxLayout();
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
    applyMetrics();
}

QPushButton* DialogCard::addButton(ButtonKind kind, const QString& text) {
    QPushButton* button = Buttons::make(kind, text, this);
    // Enter presses the focused button, as in every dialog of the desktop.
    button->setAutoDefault(true);
    m_buttons->addWidget(button);
    return button;
}

void DialogCard::addKeys(QWidget* keys) {
    m_buttons->addWidget(keys);
}

void DialogCard::setKeypadOnly() {
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
    }
}

void DialogCard::setTitleIcon(Icon icon) {
    m_titleIconKind = icon;
    m_titleIcon->show();
    applyMetrics();
}

void DialogCard::setBodyScrolls() {
    m_bodyRow->removeItem(m_body);
    m_body->setParent(nullptr);
    // Asks for the whole body, and gives way down to a few lines when the window is shorter.
    auto* scroll = new ContentScroll(QStringLiteral("dialogBody"), this);
    scroll->widget()->setLayout(m_body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_bodyRow->insertWidget(0, scroll, 1);
}

void DialogCard::setShortForm(bool shortForm) {
    if (shortForm == m_shortForm || (shortForm && !m_keysBesideWhenShort)) {
        return;
    }
    m_shortForm = shortForm;
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (shortForm) {
        column->removeItem(m_buttons);
        m_buttons->setParent(nullptr);
        m_bodyRow->addLayout(m_buttons);
    } else {
        m_bodyRow->removeItem(m_buttons);
        m_buttons->setParent(nullptr);
        column->addLayout(m_buttons);
    }
    applyMetrics();
}

void DialogCard::setDesignWidth(int designPixels) {
    m_designWidth = designPixels;
    applyMetrics();
}

QSize DialogCard::sizeHint() const {
    QSize hint = QFrame::sizeHint();
    if (m_designWidth > 0) {
        hint.setWidth(std::max(hint.width(), Theme::of(this).px(m_designWidth)));
    }
    return hint;
}

void DialogCard::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        applyMetrics();
    }
}

void DialogCard::applyMetrics() {
    const Theme& theme = Theme::of(this);
    const int pad = theme.px(24);
    if (m_shortForm) {
        layout()->setContentsMargins(pad, theme.px(12), pad, theme.px(12));
        static_cast<QVBoxLayout*>(layout())->setSpacing(theme.px(8));
    } else {
        layout()->setContentsMargins(pad, pad, pad, theme.px(20));
        static_cast<QVBoxLayout*>(layout())->setSpacing(theme.px(16));
    }
    m_bodyRow->setSpacing(theme.px(12));
    m_body->setSpacing(theme.px(10));
    m_buttons->setSpacing(theme.px(8));
    if (m_titleIconKind) {
        m_titleIcon->setPixmap(IconSet::pixmap(*m_titleIconKind, theme.scheme.primary, theme.px(28),
                                               devicePixelRatioF(), Theme::of(this).direction()));
    }
    if (m_shortForm) {
        // The keys beside the body: as wide as the window allows.
        setMinimumWidth(theme.px(m_designWidth > 0 ? std::min(m_designWidth, kLeastWidth) : 400));
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else if (m_designWidth > 0) {
        // The design width where the window has it; a narrower window (a small till at a large zoom) gets a card
        // as wide as it is, whose content gives way (a keypad narrows, a list elides) rather than lie past its edge.
        setMinimumWidth(std::min(theme.px(m_designWidth), theme.px(kLeastWidth)));
        setMaximumWidth(theme.px(m_designWidth));
    } else {
        setMinimumWidth(theme.px(400));
        setMaximumWidth(theme.px(560));
    }
}

}  // namespace corvel
