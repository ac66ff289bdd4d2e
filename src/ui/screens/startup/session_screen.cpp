/*
 * Shows the state of the point of sale's session and opens a new one. The controller's listener
 * hands each new state to showState(), which keeps a copy and rewrites texts, visibility and top
 * bar actions from it; a style redraw runs the same method on that copy. open() checks the cash,
 * asks for confirmation, then waits for the controller. Its failures are kept in m_ownError with a
 * banner of their own, apart from the error carried in the app state, so a state change does not
 * wipe them.
 */
#include "ui/screens/startup/session_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/text_limits.h"
#include "data/models/pos_bootstrap.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/plain_text_cap.h"
#include "ui/controls/primary_control.h"
#include "ui/controls/status_chip.h"
#include "ui/screens/common/language_menu.h"
#include "ui/screens/common/screen_actions.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/common/screen_pages.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/common/style_redraw.h"
#include "ui/screens/common/top_bar.h"
#include "ui/screens/startup/session_view.h"
#include "ui/theme/theme.h"

namespace corvel {

SessionScreen::SessionScreen(AppContext& context, Navigator& nav, QWidget* parent)
    : QWidget(parent), m_context(context), m_nav(nav) {
    const Theme& theme = Theme::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new TopBar(QString(), this);
    outer->addWidget(m_bar);
    QVBoxLayout* column = ScreenLayout::scrollingColumn(outer, this, 520);

    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_stateText = ScreenLayout::label(QStringLiteral("headline"), QString(), this);
    m_stateText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_stateText);
    m_notice = ScreenLayout::label(QStringLiteral("body"), QString(), this);
    m_notice->setAlignment(Qt::AlignCenter);
    column->addWidget(m_notice);
    m_pending = new StatusChip(QString(), StatusColors::warning(), Icon::SyncProblem, false, this);
    column->addWidget(m_pending, 0, Qt::AlignHCenter);

    m_openingBlock = new QWidget(this);
    auto* opening = new QVBoxLayout(m_openingBlock);
    opening->setContentsMargins(0, theme.px(8), 0, 0);
    opening->setSpacing(theme.px(6));
    m_cashBlock = new QWidget(m_openingBlock);
    auto* cashColumn = new QVBoxLayout(m_cashBlock);
    cashColumn->setContentsMargins(0, 0, 0, 0);
    cashColumn->setSpacing(theme.px(4));
    m_cashLabel = ScreenLayout::label(QStringLiteral("title"), QString(), m_cashBlock);
    cashColumn->addWidget(m_cashLabel);
    auto* cashRow = new QHBoxLayout();
    m_cash = new QLineEdit(m_cashBlock);
    // The amount is laid out left to right even under a right-to-left language; AlignAbsolute
    // stops Qt from mirroring the left alignment.
    m_cash->setLayoutDirection(Qt::LeftToRight);
    m_cash->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    m_cash->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_currency = ScreenLayout::label(QStringLiteral("body"), QString(), m_cashBlock, false);
    cashRow->addWidget(m_cash, 1);
    cashRow->addWidget(m_currency);
    cashColumn->addLayout(cashRow);
    m_cashHelp = ScreenLayout::label(QStringLiteral("caption"), QString(), m_cashBlock);
    cashColumn->addWidget(m_cashHelp);
    opening->addWidget(m_cashBlock);
    m_notesLabel = ScreenLayout::label(QStringLiteral("title"), QString(), m_openingBlock);
    opening->addWidget(m_notesLabel);
    m_notes = new QPlainTextEdit(m_openingBlock);
    // Tab moves the focus on instead of typing a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    connect(m_notes, &QPlainTextEdit::textChanged, m_notes,
            [this] { capPlainText(m_notes, TextLimits::kSessionNote); });
    m_notes->setFixedHeight(theme.px(2 * 24 + 20));
    opening->addWidget(m_notes);
    m_open = Buttons::filled(QString(), m_openingBlock);
    connect(m_open, &QPushButton::clicked, this,
            [this] { startScreenTask(m_context, open(), QStringLiteral("open session")); });
    opening->addSpacing(theme.px(4));
    opening->addWidget(m_open);
    PrimaryControl::declare(m_open);
    column->addWidget(m_openingBlock);

    m_closing = ScreenLayout::label(QStringLiteral("body"), QString(), this);
    m_closing->setAlignment(Qt::AlignCenter);
    column->addWidget(m_closing);
    m_refresh = Buttons::outlined(QString(), this);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        startScreenTask(m_context, m_context.appController().checkSession(), QStringLiteral("check session"));
    });
    column->addWidget(m_refresh);
    m_error = new ErrorBanner(this);
    // Hiding the banner is not enough: showState() shows it again from m_ownError at the next
    // state, so the stored error goes too.
    m_error->setCloseAction([this] {
        m_ownError.reset();
        m_error->hide();
    });
    column->addWidget(m_error);
    m_appError = new ErrorBanner(this);
    // This error belongs to the app state, so the controller has to clear it; the banner hides
    // when showState() gets a state without one.
    m_appError->setCloseAction([this] { m_context.appController().clearError(); });
    column->addWidget(m_appError);
    column->addStretch(1);

    // Registered after the widgets are built, because showState() writes to them.
    m_context.appController().listen(
        this, [this](const AppState*, const AppState& next) { showState(next); }, true);
    StyleRedraw::install(this, [this] {
        if (m_shown) {
            showState(*m_shown);
        }
    });
}

void SessionScreen::showState(const AppState& state) {
    m_shown = state;
    const Theme& theme = Theme::of(this);
    // May be null: title and currency are then empty, and cashier switching and cash control count
    // as off.
    const PosBootstrap* boot = state.boot().get();
    m_bar->setTitle(boot ? boot->config().name() : QString());
    // The actions depend on the state (cashier switching on hrEnabled, changing the point of sale
    // on being online), so the bar is emptied and refilled each time. Without the clearing they
    // would pile up, and a pointer to one of these buttons must not be kept across states.
    m_bar->clearActions();
    m_bar->addAction(ScreenActions::connectionChip(state.online(), m_bar));
    m_bar->addAction(new LanguageMenu(m_context, m_bar));
    QPushButton* settings =
        IconButtons::make(Icon::Settings, TrContext::tr(this, QStringLiteral("settings.title")), m_bar);
    connect(settings, &QPushButton::clicked, this, [this] { ScreenPages::pushSettings(m_context, m_nav); });
    m_bar->addAction(settings);
    QPushButton* diagnostics =
        IconButtons::make(Icon::Diagnostics, TrContext::tr(this, QStringLiteral("diag.title")), m_bar);
    connect(diagnostics, &QPushButton::clicked, this, [this] { ScreenPages::pushDiagnostics(m_context, m_nav); });
    m_bar->addAction(diagnostics);
    if (boot && boot->config().hrEnabled()) {
        m_bar->addAction(ScreenActions::switchCashier(m_context, m_bar));
    }
    if (state.online()) {
        m_bar->addAction(ScreenActions::changePointOfSale(m_context, m_bar));
    }
    m_bar->addAction(ScreenActions::logout(m_context, m_bar));

    m_icon->setPixmap(IconSet::pixmap(Icon::Shop, theme.scheme.primary, theme.px(64), devicePixelRatioF()));
    const auto [stateKey, stateParams] = SessionView::stateText(state);
    m_stateText->setText(TrContext::tr(this, stateKey, stateParams));
    m_notice->setVisible(state.notice().has_value());
    m_notice->setText(state.notice() ? TrContext::tr(this, *state.notice()) : QString());
    m_pending->setVisible(state.pendingCount() > 0);
    m_pending->setLabel(TrContext::tr(this, QStringLiteral("status.pending"),
                                      {{QStringLiteral("count"), QVariant::fromValue(state.pendingCount())}}));

    m_openingBlock->setVisible(SessionView::openingOffered(state));
    const bool cashControl = boot && boot->config().cashControl();
    m_cashBlock->setVisible(cashControl);
    m_cashLabel->setText(TrContext::tr(this, QStringLiteral("session.opening_cash")));
    m_cashHelp->setText(TrContext::tr(this, QStringLiteral("session.opening_cash_help")));
    m_currency->setText(boot ? boot->currency().symbol : QString());
    m_notesLabel->setText(TrContext::tr(this, QStringLiteral("session.notes")));
    m_open->setText(TrContext::tr(this, QStringLiteral("session.open")));
    IconButtons::setIcon(m_open, Icon::LockOpen);
    m_closing->setVisible(state.session() && state.session()->isClosing());
    m_closing->setText(TrContext::tr(this, QStringLiteral("session.closing_in_odoo")));
    m_refresh->setText(TrContext::tr(this, QStringLiteral("session.refresh")));
    IconButtons::setIcon(m_refresh, Icon::Refresh);
    // A new state can arrive while open() waits for the controller. Whether the buttons are
    // enabled follows m_opening, not the state, so a redraw does not release them early.
    setOpening(m_opening);
    ScreenErrors::show(m_error, m_ownError);
    if (state.error()) {
        m_appError->setError(*state.error());
        m_appError->show();
    } else {
        m_appError->hide();
    }
}

// Flag and buttons change together: the flag turns away a second open(), and the disabled refresh
// button starts no session check while the opening runs.
void SessionScreen::setOpening(bool opening) {
    m_opening = opening;
    m_open->setEnabled(!opening);
    m_refresh->setEnabled(!opening);
}

// Checks run from cheap to final: the amount first, so a bad one never reaches the dialog, then
// the confirmation, then the controller's call. Returning before setOpening(true) leaves the
// buttons as they were.
QCoro::Task<void> SessionScreen::open() {
    if (m_opening) {
        co_return;
    }
    // The screen can be destroyed during either co_await below, so this pointer is tested after
    // each one before a member is touched.
    QPointer<SessionScreen> self = this;
    const AppState state = m_context.appController().state();
    const PosBootstrap* boot = state.boot().get();
    const bool cashControl = boot && boot->config().cashControl();
    // Stays 0 without cash control: the cash field is hidden then, and its text is not read.
    double amount = 0;
    if (cashControl) {
        // "0" is a valid opening amount, while an empty, unreadable or negative entry such as "-5"
        // gives none and stops here with the error shown.
        const std::optional<double> typed = SessionView::openingCash(m_cash->text());
        if (!typed) {
            m_ownError = ScreenError(QStringLiteral("session.err_opening_cash"));
            ScreenErrors::show(m_error, m_ownError);
            co_return;
        }
        amount = *typed;
    }
    const QString posName = boot ? boot->config().name() : QString();
    const QString title = TrContext::tr(this, QStringLiteral("session.open"));
    const TextParams params{{QStringLiteral("pos"), posName}};
    const QString message = TrContext::tr(this, QStringLiteral("session.open_confirm"), params);
    const bool confirmed = co_await confirmDialog(this, title, message);
    if (!self || !confirmed) {
        co_return;
    }
    setOpening(true);
    // The message of an earlier attempt goes away before the new one starts.
    m_ownError.reset();
    ScreenErrors::show(m_error, m_ownError);
    // The notes are read only after the confirmation, unlike the amount, and cut to the same limit
    // the field applies while typing.
    const QString notes = TextLimits::cappedNote(m_notes->toPlainText(), TextLimits::kSessionNote);
    // The exception is carried out of the handler so that the test for a destroyed screen comes
    // before the error is stored; if the screen is gone, the failure is dropped.
    std::exception_ptr failure;
    try {
        co_await m_context.appController().openSession(notes, amount);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_ownError = ScreenError(failure);
        ScreenErrors::show(m_error, m_ownError);
    }
    // Reached after success and failure alike, so the buttons come back in both cases.
    setOpening(false);
}

}  // namespace corvel
