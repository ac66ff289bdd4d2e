/*
 * Lays out a centred card with a title, text, an error banner and action buttons, and runs the
 * buttons' asynchronous actions. A click goes through run, which marks the page busy, awaits the
 * action and then shows its failure in the banner. Each change of the busy state passes through
 * updateButtons, so the buttons follow it together.
 */
#include "app/placeholder_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_exception.h"
#include "core/logger.h"
#include "core/spawn.h"
#include "ui/controls/buttons.h"
#include "ui/controls/error_banner.h"
#include "ui/theme/theme.h"

namespace corvel {

PlaceholderPage::PlaceholderPage(const QString& title, Logger& logger, QWidget* parent)
    : QWidget(parent), m_logger(logger) {
    setObjectName(QStringLiteral("placeholderPage"));
    setAutoFillBackground(true);
    const Theme& theme = Theme::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("placeholderCard"));
    card->setMaximumWidth(theme.px(560));
    card->setMinimumWidth(theme.px(420));
    auto* column = new QVBoxLayout(card);
    column->setSpacing(theme.px(12));
    auto* heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setFont(theme.fontAt(24, 600));
    heading->setWordWrap(true);
    column->addWidget(heading);
    m_text = new QLabel(card);
    m_text->setWordWrap(true);
    m_text->setFont(theme.fontAt(15));
    m_text->hide();
    column->addWidget(m_text);
    m_error = new ErrorBanner(card);
    m_error->hide();
    m_error->setCloseAction([this] { clearError(); });
    column->addWidget(m_error);
    m_body = new QVBoxLayout();
    m_body->setSpacing(theme.px(8));
    column->addLayout(m_body);
    m_buttons = new QWidget(card);
    auto* row = new QVBoxLayout(m_buttons);
    row->setContentsMargins(0, theme.px(8), 0, 0);
    row->setSpacing(theme.px(8));
    column->addWidget(m_buttons);
    auto* centre = new QHBoxLayout();
    centre->addStretch(1);
    // The stretches 1, 2, 1 aim at half the page's width for the card, within its minimum and
    // maximum; 1 above and 2 below place it higher than the middle.
    centre->addWidget(card, 2);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(2);
}

void PlaceholderPage::setText(const QString& text) {
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
}

QPushButton* PlaceholderPage::addAction(const QString& text, Action action, bool primary) {
    QPushButton* button = primary ? Buttons::filled(text, m_buttons) : Buttons::outlined(text, m_buttons);
    m_buttons->layout()->addWidget(button);
    m_actions.push_back(button);
    // A button added while an action runs starts disabled, like the others.
    button->setEnabled(!busy());
    connect(button, &QPushButton::clicked, this, [this, action] {
        if (!busy()) {
            spawn(run(action), QStringLiteral("page action"), m_logger);
        }
    });
    return button;
}

void PlaceholderPage::clearActions() {
    for (QPushButton* button : m_actions) {
        // Deferred, since an action may clear the buttons while the click of one of them is still
        // being delivered. The list is emptied at once, so updateButtons does not meet a deleted
        // button.
        button->deleteLater();
    }
    m_actions.clear();
}

void PlaceholderPage::showError(const std::exception_ptr& error) {
    m_error->setError(error);
    m_error->show();
}

void PlaceholderPage::showErrorKey(const QString& key) {
    m_error->setErrorKey(key);
    m_error->show();
}

void PlaceholderPage::clearError() {
    m_error->hide();
}

// The action is taken by value: its captures then live in this coroutine's frame until the task
// ends, even if its button is removed meanwhile.
QCoro::Task<void> PlaceholderPage::run(Action action) {
    // The page can be destroyed during the wait. After it, no member may be touched until this
    // pointer has been checked.
    QPointer<PlaceholderPage> self = this;
    setBusy(true);
    clearError();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> task = action();
        co_await std::move(task);
    } catch (...) {
        // Only kept here, because showing it needs the page, which may no longer exist.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    setBusy(false);
    if (failure) {
        showError(failure);
    }
}

void PlaceholderPage::setBusy(bool busy) {
    m_busy = busy;
    updateButtons();
}

// Held apart from m_busy, so the end of the page's own action does not clear it.
void PlaceholderPage::setElsewhereBusy(bool busy) {
    m_elsewhereBusy = busy;
    updateButtons();
}

void PlaceholderPage::updateButtons() {
    for (QPushButton* button : m_actions) {
        button->setEnabled(!this->busy());
    }
}

}  // namespace corvel
