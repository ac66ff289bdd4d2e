// The screens before selling, drawn over a fixture application context.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "app_fixture.h"
#include "core/secret_store.h"
#include "data/store/sqlite_store.h"
#include "data/sync/sync_service.h"
#include "screen_registry.h"
#include "state/app_controller.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/navigator.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/route.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/startup/cashier_screen.h"
#include "ui/screens/startup/config_select_screen.h"
#include "ui/screens/startup/connection_screen.h"
#include "ui/screens/startup/diagnostics_screen.h"
#include "ui/screens/startup/lock_screen.h"
#include "ui/screens/startup/pin_login.h"
#include "ui/screens/startup/session_screen.h"
#include "ui/screens/startup/sync_screen.h"

namespace corvel {

namespace {

// One fixture for the whole run: the screens drawn keep referring to it.
AppFixture& fixture() {
    // Built at the first call, when a screen is drawn, and not while the registrations below are
    // set up. It is held by a pointer that is not deleted, so no destructor runs at exit under
    // screens that still refer to it. What one screen changes in it is there for the next.
    static AppFixture* instance = new AppFixture();
    return *instance;
}

// Shows the widget as a full page of the navigator. Most callers give the screen its state first,
// so that it is already filled when it appears.
void page(RenderContext& ctx, QWidget* widget) {
    ctx.nav->show(new Route(Route::Kind::Page, widget));
}

}  // namespace

CORVEL_RENDER_SCREEN("back.connection", "Connection screen, filled in, with an error", [](RenderContext& ctx) {
    auto* screen = new ConnectionScreen(fixture().context(), *ctx.nav);
    screen->addressField()->setText(QStringLiteral("odoo.corvel-pos.com:8069"));
    screen->databaseField()->setText(QStringLiteral("atlas"));
    screen->loginField()->setText(QStringLiteral("caisse@atlas.ma"));
    screen->secretField()->setText(QStringLiteral("secret"));
    page(ctx, screen);
});

CORVEL_RENDER_SCREEN(
    "back.connection_offline_closed",
    "Connection screen over a saved point of sale with no payment method that can be read", [](RenderContext& ctx) {
        // A fixture of its own: the saved point of sale would show on every other screen drawn.
        static AppFixture* saved = new AppFixture();
        // The saved data must be in place before the screen is built below, so both writes are
        // waited for. They have to agree on the point of sale: bootKey(1) in the store, "1" as the
        // configuration id among the secrets, and id 1 in the config that boot() makes.
        AppServices& services = saved->context().services();
        // A copy, because the bootstrap is const and the pointer returned by boot() is gone at the
        // end of this statement.
        Json boot = AppFixture::boot()->raw();
        // The only payment method has a null id, which is what leaves this point of sale without a
        // readable one.
        boot["payment_methods"] = Json::array({Json{{"id", nullptr}, {"name", "Espèces"}}});
        // setValue() returns before the write is done; without the wait the screen could look for
        // a bootstrap that is not stored yet.
        services.store().setValue(SyncService::bootKey(1), QString::fromStdString(boot.dump())).waitForFinished();
        QCoro::waitFor(
            services.secretStore().write(QString::fromLatin1(AppController::keyConfigId), QStringLiteral("1")));
        auto* screen = new ConnectionScreen(saved->context(), *ctx.nav);
        screen->addressField()->setText(QStringLiteral("odoo.corvel-pos.com:8069"));
        screen->databaseField()->setText(QStringLiteral("atlas"));
        screen->loginField()->setText(QStringLiteral("caisse@atlas.ma"));
        page(ctx, screen);
    });

CORVEL_RENDER_SCREEN("back.config_select", "Point-of-sale choice with four cards", [](RenderContext& ctx) {
    auto* screen = new ConfigSelectScreen(fixture().context());
    AppState state = AppFixture::signedIn();
    // Starts from the signed-in state for its four configurations, then replaces the phase and
    // adds a network error to show with the cards.
    state = state.copyWith({.phase = AppPhase::selectConfig,
                            .error = std::make_exception_ptr(AppException(QStringLiteral("NETWORK"), {}, true))});
    screen->showState(state);
    page(ctx, screen);
});

CORVEL_RENDER_SCREEN("back.config_select_empty", "Point-of-sale choice with none allowed", [](RenderContext& ctx) {
    auto* screen = new ConfigSelectScreen(fixture().context());
    // The empty list has to be given explicitly: leaving the field out would keep the four
    // configurations of signedIn().
    screen->showState(AppFixture::signedIn().copyWith({.configs = std::vector<Json>{}}));
    page(ctx, screen);
});

CORVEL_RENDER_SCREEN("back.sync", "Synchronisation at 1200 of 3400 products", [](RenderContext& ctx) {
    auto* screen = new SyncScreen(fixture().context());
    // The progress is handed straight to the screen and no synchronisation runs, so the picture
    // stays at 1200 of 3400, about 35 %.
    screen->showProgress(SyncProgress(QStringLiteral("products"), 1200, 3400));
    page(ctx, screen);
});

CORVEL_RENDER_SCREEN("back.session", "Session to open, with cash control and sales waiting", [](RenderContext& ctx) {
    auto* screen = new SessionScreen(fixture().context(), *ctx.nav);
    // The session is still in opening_control and boot() turns cash control on, which together
    // call for an opening amount. The three pending sales are only a count in the state; none is
    // in the database.
    screen->showState(AppFixture::signedIn().copyWith(
        {.session = SessionInfo(Json{{"id", 7}, {"name", "POS/00007"}, {"state", "opening_control"}}),
         .pendingCount = 3}));
    // Entered after showState(), as a cashier would type it: a space between thousands and a
    // decimal comma, for 1250.00.
    screen->cashField()->setText(QStringLiteral("1 250,00"));
    page(ctx, screen);
});

CORVEL_RENDER_SCREEN("back.session_offline", "Session screen offline, no usable session", [](RenderContext& ctx) {
    auto* screen = new SessionScreen(fixture().context(), *ctx.nav);
    // The session itself reads as opened; being offline and the notice are what set this picture
    // apart from back.session. The notice is a key, not the text to show.
    screen->showState(AppFixture::signedIn().copyWith(
        {.online = false,
         .session = SessionInfo(Json{{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}),
         .notice = QStringLiteral("notice.offline_no_session")}));
    page(ctx, screen);
});

CORVEL_RENDER_SCREEN("back.session_restore_unvouched",
                     "Session screen offline after a restore whose numbers are unknown", [](RenderContext& ctx) {
                         auto* screen = new SessionScreen(fixture().context(), *ctx.nav);
                         // Same state as back.session_offline except for the notice key, so the
                         // two pictures differ by the message alone.
                         screen->showState(AppFixture::signedIn().copyWith(
                             {.online = false,
                              .session = SessionInfo(Json{{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}),
                              .notice = QStringLiteral("notice.offline_restore_unvouched")}));
                         page(ctx, screen);
                     });

CORVEL_RENDER_SCREEN("back.session_login_others",
                     "Session screen offline after another workstation's backup was restored, no login number of its "
                     "own",
                     [](RenderContext& ctx) {
                         auto* screen = new SessionScreen(fixture().context(), *ctx.nav);
                         // The third variant of the offline session, again changed only by its
                         // notice key; keep the rest equal to the other two so that they stay
                         // comparable.
                         screen->showState(AppFixture::signedIn().copyWith(
                             {.online = false,
                              .session = SessionInfo(Json{{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}),
                              .notice = QStringLiteral("notice.offline_login_others")}));
                         page(ctx, screen);
                     });

CORVEL_RENDER_SCREEN("back.diagnostics", "Diagnostics without a server", [](RenderContext& ctx) {
    auto* screen = new DiagnosticsScreen(fixture().context());
    // A fixed time keeps the picture the same from run to run. It has no offset, so it is read as
    // local time and stays 09:00 in each time zone.
    const QDateTime t = QDateTime::fromString(QStringLiteral("2026-12-14T09:00:00"), Qt::ISODate);
    // The time is captured by value because the screen may ask for the log after this function has
    // returned. The entries fall at 09:00:00, 09:00:03 and 09:00:09, one for each of three levels.
    screen->setLogSource([t] {
        return QList<LogEntry>{
            LogEntry(t, LogLevel::info, QStringLiteral("Corvel POS 1.17.0 starting")),
            LogEntry(t.addSecs(3), LogLevel::warning, QStringLiteral("Server unreachable: offline mode")),
            LogEntry(t.addSecs(9), LogLevel::error, QStringLiteral("Synchronization of POS 1 failed: NETWORK")),
        };
    });
    page(ctx, screen);
});

CORVEL_RENDER_SCREEN("sale.cashier", "Cashier cards", [](RenderContext& ctx) {
    auto* screen = new CashierScreen(fixture().context());
    // The cards come from the employees of boot(), already in the state, so being offline takes
    // nothing away from the data given here.
    screen->showState(AppFixture::signedIn().copyWith({.phase = AppPhase::cashier, .online = false}));
    page(ctx, screen);
});

CORVEL_RENDER_SCREEN("sale.pin_dialog", "PIN dialog over the cashier cards", [](RenderContext& ctx) {
    auto* screen = new CashierScreen(fixture().context());
    screen->showState(AppFixture::signedIn().copyWith({.phase = AppPhase::cashier}));
    page(ctx, screen);
    // The login waits for a PIN that nobody types, so it is started as a task and not waited for:
    // waiting here would keep the picture from being taken.
    startScreenTask(fixture().context(),
                    discard(PinLogin::run(screen, fixture().context(), AppFixture::boot()->employees().front())),
                    QStringLiteral("pin"));
});

CORVEL_RENDER_SCREEN("sale.pin_dialog_error", "PIN dialog after a refused PIN", [](RenderContext& ctx) {
    auto* screen = new CashierScreen(fixture().context());
    screen->showState(AppFixture::signedIn().copyWith({.phase = AppPhase::cashier}));
    page(ctx, screen);
    // The dialog is looked up right after this call, with no events processed in between, so the
    // task has to create it before it first suspends.
    startScreenTask(fixture().context(),
                    discard(PinLogin::run(screen, fixture().context(), AppFixture::boot()->employees().front())),
                    QStringLiteral("pin"));
    // No server answers here: the PIN typed is refused, and the dialog shows why.
    auto* dialog = ctx.nav->findChild<QWidget*>(QStringLiteral("pinDialog"));
    auto* keypad = dialog != nullptr ? dialog->findChild<NumericKeypad*>() : nullptr;
    // Covers a missing dialog as well as a missing keypad, so the dialog can be used below without
    // another check. The picture is then taken without the error.
    if (keypad == nullptr) {
        return;
    }
    // Types 9999 through the keypad's own keys, so the PIN takes the same path as a cashier's.
    for (int i = 0; i < 4; ++i) {
        keypad->keyButton(QStringLiteral("9"))->click();
    }
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    // The refusal arrives through the event loop, so events are processed until the banner shows,
    // for 3 seconds at most. Each pass handles events for up to 20 ms. With no banner found the
    // loop is skipped, and on a timeout the dialog is drawn as it stands.
    QDeadlineTimer deadline(3000);
    auto* banner = dialog->findChild<ErrorBanner*>();
    while (banner != nullptr && !banner->isVisible() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
});

CORVEL_RENDER_SCREEN("sale.lock", "Lock screen with a cashier", [](RenderContext& ctx) {
    auto* lock = new LockScreen(fixture().context());
    // The employee is added here because signedIn() has none; without it this would be the lock
    // screen of sale.lock_secret.
    lock->showState(AppFixture::signedIn().copyWith({.employee = AppFixture::boot()->employees().front()}));
    ctx.nav->setCover(lock);
    lock->show();
});

// The screen under the cover stays as it was, its keys where the lock screen's are: none of it is what shows.
CORVEL_RENDER_SCREEN("sale.lock_over_screen", "Lock screen over the screen it covers", [](RenderContext& ctx) {
    // The same state as back.session, so that the covered screen has a cash field and keys beneath
    // the lock.
    auto* screen = new SessionScreen(fixture().context(), *ctx.nav);
    screen->showState(AppFixture::signedIn().copyWith(
        {.session = SessionInfo(Json{{"id", 7}, {"name", "POS/00007"}, {"state", "opening_control"}}),
         .pendingCount = 3}));
    page(ctx, screen);
    auto* lock = new LockScreen(fixture().context());
    lock->showState(AppFixture::signedIn().copyWith({.employee = AppFixture::boot()->employees().front()}));
    // Set after the page is shown, so there is a screen beneath to cover.
    ctx.nav->setCover(lock);
    lock->show();
});

CORVEL_RENDER_SCREEN("sale.lock_secret", "Lock screen without a cashier, wrong secret", [](RenderContext& ctx) {
    auto* lock = new LockScreen(fixture().context());
    // Shown without an employee, so the lock has no cashier to ask for a PIN and falls to the
    // secret.
    lock->showState(AppFixture::signedIn());
    ctx.nav->setCover(lock);
    lock->show();
    // Called directly in place of a click, with nothing entered beforehand, to bring up the
    // refusal.
    lock->unlockWithSecret();
});

CORVEL_RENDER_SCREEN("sale.manager_validation", "Manager validation with two managers", [](RenderContext& ctx) {
    auto* screen = new CashierScreen(fixture().context());
    screen->showState(AppFixture::signedIn());
    page(ctx, screen);
    // The two managers are employees 1 and 5 of boot(). The validation waits for an answer, so it
    // runs as a task and its result is discarded.
    startScreenTask(
        fixture().context(),
        discard(PermissionGuard::managerValidation(screen, fixture().context(), Perm::refundOrder, AppFixture::boot())),
        QStringLiteral("validation"));
});

}  // namespace corvel
