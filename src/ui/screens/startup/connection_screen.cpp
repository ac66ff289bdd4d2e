/*
 * Shows the sign-in form and runs its three operations: testing the address, connecting and
 * working offline. The constructor creates the widgets, applyTexts gives them their wording and
 * icons, and refresh derives visibility, enabled buttons and the banner from the members. The
 * controller's busy flag, error and notice reach those members through a listener. The operations
 * are coroutines that may outlast the screen or the controller, so they watch both and check them
 * after waiting. Their own failures go to m_ownError, which the banner prefers to the
 * controller's.
 */
#include "ui/screens/startup/connection_screen.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "core/domain_policy.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "ui/controls/button_progress.h"
#include "ui/controls/buttons.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/field_key.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/screens/common/language_menu.h"
#include "ui/screens/common/product_info.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/common/screen_pages.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/common/style_redraw.h"
#include "ui/screens/common/support_signature.h"
#include "ui/screens/common/top_bar.h"
#include "ui/screens/startup/connection_form.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

QLineEdit* field(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setClearButtonEnabled(false);
    return edit;
}

}  // namespace

ConnectionScreen::ConnectionScreen(AppContext& context, Navigator& nav, QWidget* parent)
    : QWidget(parent), m_context(context), m_nav(nav) {
    const Theme& theme = Theme::of(this);
    AppController& controller = m_context.appController();
    const AppState& state = controller.state();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new TopBar(ProductInfo::title(), this);
    m_bar->addAction(new LanguageMenu(m_context, m_bar));
    QPushButton* diagnostics = IconButtons::make(Icon::Diagnostics, QString(), m_bar);
    // No member keeps this button; applyTexts finds it by this name to set its tooltip, so the two
    // names must stay the same.
    diagnostics->setObjectName(QStringLiteral("diagnostics"));
    connect(diagnostics, &QPushButton::clicked, this, [this] { ScreenPages::pushDiagnostics(m_context, m_nav); });
    m_bar->addAction(diagnostics);
    outer->addWidget(m_bar);
    QVBoxLayout* column = ScreenLayout::scrollingColumn(outer, this, 560);

    m_heading = ScreenLayout::label(QStringLiteral("headline"), QString(), this);
    column->addWidget(m_heading);
    m_subtitle = ScreenLayout::label(QStringLiteral("caption"), QString(), this);
    column->addWidget(m_subtitle);
    column->addSpacing(theme.px(4));

    // Address: the scheme is fixed, the rest typed; an address reads left to right in every language.
    m_addressLabel = ScreenLayout::label(QStringLiteral("title"), QString(), this);
    column->addWidget(m_addressLabel);
    auto* addressRow = new QWidget(this);
    addressRow->setLayoutDirection(Qt::LeftToRight);
    auto* addressLine = new QHBoxLayout(addressRow);
    addressLine->setContentsMargins(0, 0, 0, 0);
    addressLine->setSpacing(theme.px(6));
    m_prefix = ScreenLayout::label(QStringLiteral("body"), QStringLiteral("https://"), addressRow, false);
    addressLine->addWidget(m_prefix);
    m_address = field(addressRow);
    m_address->setObjectName(QStringLiteral("serverAddress"));
    m_address->setText(ConnectionForm::initialAddress(state.serverUrl()));
    m_address->setPlaceholderText(QStringLiteral("odoo.") + m_context.services().domainPolicy().allowedDomain());
    m_address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    addressLine->addWidget(m_address, 1);
    column->addWidget(addressRow);
    m_addressError = ScreenLayout::coloured(QString(), theme.scheme.error, this);
    column->addWidget(m_addressError);
    InView::markError(m_addressError);

    m_databaseLabel = ScreenLayout::label(QStringLiteral("title"), QString(), this);
    column->addWidget(m_databaseLabel);
    auto* databaseLine = new QHBoxLayout();
    m_database = field(this);
    m_database->setObjectName(QStringLiteral("database"));
    m_database->setText(state.database());
    m_database->setInputMethodHints(Qt::ImhNoAutoUppercase);
    databaseLine->addWidget(m_database, 1);
    m_databaseMenu = Buttons::make(ButtonKind::Icon, QString(), this);
    m_databaseMenu->setIcon(IconSet::icon(Icon::Info, theme.scheme.onSurfaceVariant));
    // The menu is built at each click from the names of the last successful test. It opens at the
    // button's lower edge, and exec returns null when it is dismissed, which leaves the field as
    // it was.
    connect(m_databaseMenu, &QPushButton::clicked, this, [this] {
        QMenu menu(this);
        for (const QString& name : m_databaseNames) {
            menu.addAction(name);
        }
        if (QAction* chosen = menu.exec(m_databaseMenu->mapToGlobal(QPoint(0, m_databaseMenu->height())))) {
            m_database->setText(chosen->text());
        }
    });
    databaseLine->addWidget(m_databaseMenu);
    column->addLayout(databaseLine);

    m_loginLabel = ScreenLayout::label(QStringLiteral("title"), QString(), this);
    column->addWidget(m_loginLabel);
    m_login = field(this);
    m_login->setObjectName(QStringLiteral("login"));
    m_login->setText(state.login());
    m_login->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhEmailCharactersOnly);
    m_login->setAccessibleDescription(QStringLiteral("username"));
    column->addWidget(m_login);

    auto* methods = new QHBoxLayout();
    methods->setSpacing(theme.px(8));
    m_apiKey = Buttons::outlined(QString(), this);
    m_password = Buttons::outlined(QString(), this);
    for (QPushButton* button : {m_apiKey, m_password}) {
        button->setCheckable(true);
        methods->addWidget(button, 1);
    }
    // A click on the method already chosen unchecks its button, as the two form no exclusive
    // group. setMethod therefore sets both check states again, even when the method stays the
    // same.
    connect(m_apiKey, &QPushButton::clicked, this, [this] { setMethod(QStringLiteral("api_key")); });
    connect(m_password, &QPushButton::clicked, this, [this] { setMethod(QStringLiteral("password")); });
    column->addLayout(methods);

    m_secretLabel = ScreenLayout::label(QStringLiteral("title"), QString(), this);
    column->addWidget(m_secretLabel);
    m_secret = field(this);
    m_secret->setObjectName(QStringLiteral("secret"));
    m_secret->setEchoMode(QLineEdit::Password);
    m_secret->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
    m_secret->setAccessibleDescription(QStringLiteral("password"));
    m_eye = new FieldKey(m_secret, QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("secretEye"));
    // The echo mode changes at once; applyTexts then brings the icon and the tooltip in line with
    // the new m_secretHidden.
    connect(m_eye, &QToolButton::clicked, this, [this] {
        m_secretHidden = !m_secretHidden;
        m_secret->setEchoMode(m_secretHidden ? QLineEdit::Password : QLineEdit::Normal);
        applyTexts();
    });
    // Enter reaches the slot even while the Connect button is disabled, so it goes through
    // connectIfEnabled, which repeats the button's conditions.
    connect(m_secret, &QLineEdit::returnPressed, this, &ConnectionScreen::connectIfEnabled);
    column->addWidget(m_secret);
    m_secretHelp = ScreenLayout::label(QStringLiteral("caption"), QString(), this);
    // Caps the help at three lines and a little room: with a line spacing of 16 the limit is 16 *
    // 3 + 4 = 52.
    m_secretHelp->setMaximumHeight(m_secretHelp->fontMetrics().lineSpacing() * 3 + 4);
    column->addWidget(m_secretHelp);

    m_bindingLabel = ScreenLayout::label(QStringLiteral("title"), QString(), this);
    column->addWidget(m_bindingLabel);
    m_binding = field(this);
    connect(m_binding, &QLineEdit::returnPressed, this, &ConnectionScreen::connectIfEnabled);
    column->addWidget(m_binding);
    m_bindingHelp = ScreenLayout::label(QStringLiteral("caption"), QString(), this);
    column->addWidget(m_bindingHelp);

    m_remember = new QCheckBox(this);
    m_remember->setChecked(state.rememberSecret());
    column->addWidget(m_remember);
    m_rememberHelp = ScreenLayout::label(QStringLiteral("caption"), QString(), this);
    m_rememberHelp->setContentsMargins(theme.px(30), 0, 0, 0);
    column->addWidget(m_rememberHelp);

    // The outcome and the buttons stay in view under the form, whatever the window's height and the language's
    // line lengths.
    QVBoxLayout* pinned = ScreenLayout::pinnedColumn(outer, this, 560);
    m_testRow = new QWidget(this);
    auto* testLine = new QHBoxLayout(m_testRow);
    testLine->setContentsMargins(0, 0, 0, 0);
    m_testIcon = new QLabel(m_testRow);
    testLine->addWidget(m_testIcon, 0, Qt::AlignTop);
    m_testText = ScreenLayout::label(QStringLiteral("body"), QString(), m_testRow);
    testLine->addWidget(m_testText, 1);
    pinned->addWidget(m_testRow);

    m_error = new ErrorBanner(this);
    // All three sources are dropped together, or closing an error would bring up the notice
    // waiting behind it. m_appError is not reset here because it follows the controller through
    // the listener.
    m_error->setCloseAction([this] {
        m_ownError.reset();
        m_notice.reset();
        m_context.appController().clearError();
        showError();
    });
    pinned->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(theme.px(12));
    m_test = Buttons::outlined(QString(), this);
    m_connect = Buttons::filled(QString(), this);
    m_testProgress = new ButtonProgress(m_test);
    m_connectProgress = new ButtonProgress(m_connect);
    buttons->addWidget(m_test, 1);
    buttons->addWidget(m_connect, 1);
    connect(m_test, &QPushButton::clicked, this,
            [this] { startScreenTask(m_context, test(), QStringLiteral("test")); });
    connect(m_connect, &QPushButton::clicked, this, &ConnectionScreen::connectIfEnabled);
    pinned->addLayout(buttons);
    m_offline = Buttons::outlined(QString(), this);
    // Stays hidden until askOfflineData learns that there is saved data to work with.
    m_offline->hide();
    connect(m_offline, &QPushButton::clicked, this,
            [this] { startScreenTask(m_context, workOffline(), QStringLiteral("work offline")); });
    pinned->addWidget(m_offline);
    column->addSpacing(theme.px(12));
    column->addWidget(new SupportSignature(this));
    column->addStretch(1);

    // The keys start in the first field left to fill, so the form can be typed without reaching for the mouse.
    for (QLineEdit* edit : {m_address, m_database, m_login, m_secret}) {
        // The secret is not filled in from the state, so when address, database and login are all
        // saved the keys start there.
        if (edit->text().isEmpty()) {
            setFocusProxy(edit);
            break;
        }
    }
    if (!focusProxy()) {
        setFocusProxy(m_address);
    }

    // Connected only now that the widgets refresh touches exist; the saved address set earlier
    // therefore did not trigger it.
    connect(m_address, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Any saved method other than "api_key", an empty one included, counts as the password.
    m_method = state.authMethod() == QLatin1String("api_key") ? QStringLiteral("api_key") : QStringLiteral("password");
    // These copies start from the current state, so the first refresh shows a running task or a
    // waiting error without needing a change.
    m_busy = state.busy();
    m_appError = state.error();
    m_notice = state.notice();

    // The saved binding fills the field unless something was typed there first.
    QPointer<ConnectionScreen> self = this;
    // The screen and the controller are passed as parameters, which the coroutine keeps in its own
    // frame. Captures would live in the temporary lambda, which is gone once this statement ends
    // while the coroutine may still be waiting.
    startScreenTask(
        m_context,
        [](QPointer<ConnectionScreen> screen, AppController& controller) -> QCoro::Task<void> {
            const QString binding = co_await controller.posBinding();
            if (screen && screen->m_binding->text().isEmpty()) {
                screen->m_binding->setText(binding);
            }
        }(self, controller),
        QStringLiteral("binding"));

    // Only the busy flag, the error and the notice matter to this form. Other changes of the state
    // return early and so cause neither a redraw nor another question about offline data.
    controller.listen(this, [this](const AppState* previous, const AppState& next) {
        if (previous != nullptr && previous->busy() == next.busy() && previous->error() == next.error() &&
            previous->notice() == next.notice()) {
            return;
        }
        // What the controller says since (a sign-in it took up again once the server answered, a notice) is newer
        // than this screen's own failure, which would otherwise hide it.
        if (previous != nullptr &&
            ((next.busy() && !previous->busy()) || (next.notice() && previous->notice() != next.notice()))) {
            m_ownError.reset();
        }
        m_busy = next.busy();
        m_appError = next.error();
        // Copied only when it changed: a notice the user has closed is still in the controller's
        // state, and a mere change of the busy flag must not bring it back.
        if (previous == nullptr || previous->notice() != next.notice()) {
            m_notice = next.notice();
        }
        refresh();
        askOfflineData();
    });
    // refresh is needed besides applyTexts because it translates the message about the address.
    StyleRedraw::install(this, [this] {
        applyTexts();
        refresh();
    });
    // m_method has to be set by now, since applyTexts ends by applying it.
    applyTexts();
    refresh();
    askOfflineData();
}

// Sets what depends on language or theme, and runs again at each change of style and each press of
// the eye. It must therefore stay repeatable: it only overwrites, and adds no widgets or
// connections.
void ConnectionScreen::applyTexts() {
    const Theme& theme = Theme::of(this);
    const auto tr = [this](const char* key, const TextParams& params = {}) {
        return TrContext::tr(this, QString::fromLatin1(key), params);
    };
    for (QPushButton* button : m_bar->findChildren<QPushButton*>(QStringLiteral("diagnostics"))) {
        button->setToolTip(tr("diag.title"));
        button->setAccessibleName(tr("diag.title"));
    }
    m_heading->setText(tr("conn.title"));
    m_subtitle->setText(
        tr("conn.subtitle", {{QStringLiteral("domain"), m_context.services().domainPolicy().allowedDomain()}}));
    m_addressLabel->setText(tr("conn.url"));
    m_databaseLabel->setText(tr("conn.database"));
    m_databaseMenu->setToolTip(tr("conn.choose_db"));
    m_databaseMenu->setIcon(IconSet::icon(Icon::Database, theme.scheme.onSurfaceVariant));
    m_loginLabel->setText(tr("conn.login"));
    m_apiKey->setText(tr("conn.method_api_key"));
    m_password->setText(tr("conn.method_password"));
    // Icon and tooltip describe what the next press does: while the secret is hidden they offer to
    // show it.
    m_eye->setIcon(IconSet::icon(m_secretHidden ? Icon::Eye : Icon::EyeOff, theme.scheme.onSurfaceVariant));
    m_eye->setToolTip(tr(m_secretHidden ? "conn.show_secret" : "conn.hide_secret"));
    m_bindingLabel->setText(tr("conn.pos_binding"));
    m_binding->setPlaceholderText(tr("conn.pos_binding_hint"));
    m_bindingHelp->setText(tr("conn.pos_binding_help"));
    m_remember->setText(tr("conn.remember"));
    m_rememberHelp->setText(tr("conn.remember_help"));
    m_test->setText(tr("conn.test"));
    m_connect->setText(tr("conn.connect"));
    m_offline->setText(tr("conn.work_offline"));
    m_testIcon->setPixmap(IconSet::pixmap(Icon::CheckCircle, QColor(0xFF16A34Au), theme.px(20), devicePixelRatioF()));
    // Comes last to give the secret's label and help their wording, which depends on the method,
    // and to restyle the two method buttons.
    setMethod(m_method);
}

// The one place where the method changes, so that m_method, the look of both buttons and the
// secret's wording stay in step. connectNow later sends m_method as it stands.
void ConnectionScreen::setMethod(const QString& method) {
    m_method = method;
    const bool apiKey = method == QLatin1String("api_key");
    for (QPushButton* button : {m_apiKey, m_password}) {
        // True for the button that matches the method. With "password", apiKey is false: the API
        // key button gives true == false, not chosen, and the other gives false == false, chosen.
        const bool chosen = (button == m_apiKey) == apiKey;
        button->setChecked(chosen);
        button->setProperty("kind", chosen ? QStringLiteral("filled") : QStringLiteral("outlined"));
        // Qt does not restyle a widget when a dynamic property changes; taking the style off and
        // putting it on again makes the new "kind" count.
        button->style()->unpolish(button);
        button->style()->polish(button);
        // Both halves of the choice as tall as the taller kind, whichever is chosen.
        const Theme& theme = Theme::of(button);
        button->setFixedHeight(
            theme.px(std::max(theme.touchSizes.filledButton.height(), theme.touchSizes.outlinedButton.height())));
    }
    m_secretLabel->setText(
        TrContext::tr(this, apiKey ? QStringLiteral("conn.api_key") : QStringLiteral("conn.password")));
    m_secretHelp->setText(
        TrContext::tr(this, apiKey ? QStringLiteral("conn.api_key_help") : QStringLiteral("conn.password_help")));
}

// Asks the same policy as refresh does for the buttons, for the paths that don't pass through an
// enabled button.
bool ConnectionScreen::addressOk() const {
    return m_context.services().domainPolicy().check(m_address->text()).ok();
}

// Derives the display from the members and the typed address, and changes none of them. Code that
// changes m_busy, m_testing, m_testMessage, m_databaseNames or one of the errors has to call it
// afterwards to make the change visible.
void ConnectionScreen::refresh() {
    const ServerUrlCheck check = m_context.services().domainPolicy().check(m_address->text());
    // An empty field is not reported as a mistake, yet the buttons below still follow the check
    // itself.
    const bool showAddressError = !m_address->text().isEmpty() && !check.ok();
    m_addressError->setVisible(showAddressError);
    m_addressError->setText(showAddressError ? TrContext::tr(this, *check.error()) : QString());
    m_databaseMenu->setVisible(!m_databaseNames.isEmpty());
    m_testRow->setVisible(m_testMessage.has_value());
    m_testText->setText(m_testMessage.value_or(QString()));
    m_testProgress->setBusy(m_testing);
    m_connectProgress->setBusy(m_busy);
    // A running test blocks a second test but leaves Connect available, while the controller's
    // work blocks both. Working offline needs no address, so its button depends on m_busy alone.
    m_test->setEnabled(!m_busy && !m_testing && check.ok());
    m_connect->setEnabled(!m_busy && check.ok());
    m_offline->setEnabled(!m_busy);
    showError();
}

// One banner serves four sources and the first one present wins: this screen's own failure, the
// controller's error, its notice, then the reason why saved data cannot be used. With both an own
// failure and a notice, the notice appears only once the failure is reset.
void ConnectionScreen::showError() {
    if (m_ownError) {
        ScreenErrors::show(m_error, m_ownError);
    } else if (m_appError) {
        ScreenErrors::show(m_error, ScreenError(*m_appError));
    } else if (m_notice) {
        ScreenErrors::show(m_error, ScreenError(*m_notice));
    } else if (m_offlineProblem) {
        // The problem is only a text, so it is wrapped in an AppException to be shown the same way
        // as a caught failure.
        ScreenErrors::show(m_error, ScreenError(std::make_exception_ptr(AppException(*m_offlineProblem))));
    } else {
        m_error->hide();
    }
}

// Each question takes a number, and only the answer to the newest one is used. If question 2
// starts while 1 is still waiting, answer 1 finds the counter at 2 and is dropped, so a late reply
// cannot overwrite a newer one. m_offlineKnown stays false until that newest answer is in.
void ConnectionScreen::askOfflineData() {
    const int ask = ++m_offlineAsk;
    m_offlineKnown = false;
    QPointer<ConnectionScreen> self = this;
    startScreenTask(
        m_context,
        [](QPointer<ConnectionScreen> screen, AppController& controller, int ask) -> QCoro::Task<void> {
            // One call: the controller may be gone by the time a second one would be made.
            const AppController::OfflineData data = co_await controller.offlineData();
            // Data that can be used has no problem to report, whatever the answer says besides.
            const std::optional<QString> problem = data.present ? std::nullopt : data.problem;
            // The screen is tested first, as its counter may be read only while it exists.
            if (screen && screen->m_offlineAsk == ask) {
                const bool present = data.present;
                screen->m_offline->setVisible(present);
                screen->m_offlineKnown = true;
                // Saved but not enough to sell with: said in place of the button, so the cashier knows why.
                screen->m_offlineProblem = problem;
                screen->showError();
                // Emitted last, so whoever listens finds the button, the banner and m_offlineKnown
                // already up to date.
                emit screen->offlineDataChecked(present);
            }
        }(self, m_context.appController(), ask),
        QStringLiteral("offline data"));
}

void ConnectionScreen::connectIfEnabled() {
    if (!m_busy && addressOk()) {
        startScreenTask(m_context, connectNow(), QStringLiteral("connect"));
    }
}

// Asks the server for its version, then for its databases, and shows either a failure or the
// success message. The guard ends a repeated call quietly, and m_testing is set before the first
// wait so that the guard sees it.
QCoro::Task<void> ConnectionScreen::test() {
    if (m_testing || m_busy || !addressOk()) {
        co_return;
    }
    QPointer<ConnectionScreen> self = this;
    AppController& controller = m_context.appController();
    const AliveToken::Watch controllerAlive = controller.alive();
    m_testing = true;
    m_testMessage.reset();
    m_ownError.reset();
    refresh();
    // Copied before waiting, so both calls go to the same server even if the field is edited
    // meanwhile.
    const QString address = m_address->text();
    std::exception_ptr failure;
    QString serie;
    QStringList names;
    try {
        const Json version = co_await controller.testConnection(address);
        serie = ConnectionForm::requireSupportedSerie(version);
        // The controller may have gone during the first call; the second would then use a dangling
        // reference.
        if (!controllerAlive) {
            co_return;
        }
        try {
            names = co_await controller.listDatabases(address);
        } catch (const AppException& error) {
            // A server that doesn't list its databases still passes the test: names stays empty
            // and the message shows "-" as the count. Other codes go on to the outer handler and
            // fail the test.
            if (error.code() != QLatin1String("DB_LIST_DISABLED")) {
                throw;
            }
        }
    } catch (...) {
        // Kept for later because members may be touched only after the check of self below.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_ownError = ScreenError(failure);
    } else {
        // Also replaces the names of an earlier test; an empty list makes refresh hide the menu
        // button.
        m_databaseNames = names;
        if (const std::optional<QString> only = ConnectionForm::databaseAfterTest(m_database->text(), names)) {
            m_database->setText(*only);
        }
        m_testMessage = TrContext::tr(
            this, QStringLiteral("conn.test_ok"),
            {{QStringLiteral("version"), serie}, {QStringLiteral("count"), ConnectionForm::countText(names)}});
    }
    // Reset after success and failure alike and before refresh, which would otherwise leave the
    // Test button busy and disabled.
    m_testing = false;
    refresh();
}

// Stores the point-of-sale binding and then signs in. Callers check m_busy and the address
// beforehand, as connectIfEnabled does; only the required fields are checked here.
QCoro::Task<void> ConnectionScreen::connectNow() {
    QPointer<ConnectionScreen> self = this;
    AppController& controller = m_context.appController();
    const AliveToken::Watch controllerAlive = controller.alive();
    m_ownError.reset();
    m_testMessage.reset();
    const QString database = m_database->text();
    const QString login = m_login->text();
    const QString secret = m_secret->text();
    // Missing entries are reported without calling the controller, so nothing is stored and no
    // sign-in starts.
    if (!ConnectionForm::requiredFilled(database, login, secret)) {
        m_ownError = ScreenError(QStringLiteral("conn.err_required"));
        refresh();
        co_return;
    }
    refresh();
    std::exception_ptr failure;
    try {
        // The remaining inputs are read before the first wait, because login runs after it, when
        // the fields may have been edited or the screen deleted.
        const QString binding = m_binding->text();
        const QString address = m_address->text();
        const QString method = m_method;
        const bool remember = m_remember->isChecked();
        // The binding goes first, so it is already stored when login runs and stays so if login
        // fails. If storing it throws, no sign-in is tried.
        co_await controller.setPosBinding(binding);
        if (!controllerAlive) {
            co_return;
        }
        co_await controller.login(address, database, login, secret, method, remember);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_ownError = ScreenError(failure);
    } else {
        // Cleared only when neither call threw; after a failure the secret stays in the field to
        // be corrected or sent again.
        m_secret->clear();
    }
    refresh();
}

// Opens the saved data without asking for a valid address. A typed secret chooses the way: with
// one, database, login and secret go to loginOffline; with an empty field, workOffline is called
// without credentials.
QCoro::Task<void> ConnectionScreen::workOffline() {
    if (m_busy) {
        co_return;
    }
    QPointer<ConnectionScreen> self = this;
    AppController& controller = m_context.appController();
    const AliveToken::Watch controllerAlive = controller.alive();
    m_ownError.reset();
    refresh();
    // Read before the first wait, since the field may be gone when the choice between the two ways
    // is made.
    const QString secret = m_secret->text();
    std::exception_ptr failure;
    try {
        const QString binding = m_binding->text();
        const QString database = m_database->text();
        const QString login = m_login->text();
        co_await controller.setPosBinding(binding);
        if (!controllerAlive) {
            co_return;
        }
        if (!secret.isEmpty()) {
            co_await controller.loginOffline(database, login, secret);
            // The sign-in may have taken the screen away, and the secret field with it, so self is
            // tested before the field is touched.
            if (self) {
                m_secret->clear();
            }
        } else {
            co_await controller.workOffline();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After success nothing is left to draw here, as changes in the controller's state arrive
    // through the listener. A failure is shown only if the screen still exists.
    if (self && failure) {
        m_ownError = ScreenError(failure);
        refresh();
    }
}

}  // namespace corvel
