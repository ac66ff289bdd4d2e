// The settings screen and each of its pages over a small shop: a point of sale with its rules and loyalty
// program, signed in, online, a cashier on duty.

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <deque>
#include <memory>

#include "core/pin_cache.h"
#include "screen_registry.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/settings_gate.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

using test::TestApp;

// damagedPassword: the settings password as a text that is no hash (a stored row damaged).
Json shopBoot(bool withPassword, bool damagedPassword = false) {
    // Starts from the shared test bootstrap and overrides keys one by one, so a key not set below
    // keeps the value that helper gave it.
    Json boot = test::bootstrapJson();
    boot["config"]["warehouse_name"] = "Entrepôt Casablanca";
    boot["config"]["stock_location_name"] = "WH/Stock";
    boot["config"]["update_stock_at_closing"] = true;
    boot["config"]["module_pos_hr"] = true;
    boot["config"]["corvel_sale_available"] = true;
    boot["config"]["corvel_allow_product_create"] = true;
    if (withPassword) {
        // The hash is made of another password than the one tryPassword types, so a sound hash
        // gives a refusal. The damaged text takes the same key, so the gate finds a password set
        // but not a hash it can compare with.
        boot["config"]["corvel_settings_password_hash"] =
            damagedPassword ? std::string("@@@$###") : PinCache::hash(QStringLiteral("2468")).toStdString();
    }
    boot["user"]["can_cash_move"] = true;
    boot["employees"] = Json::array({Json{{"id", 1}, {"name", "Nadia Benali"}, {"role", "manager"}},
                                     Json{{"id", 2}, {"name", "Samira Alaoui"}, {"role", "cashier"}}});
    // In Odoo's barcode patterns N is a whole digit and D a decimal one: the digits 01250 read as
    // 1.250 under {NNDDD} and as 12.50 under {NNNDD}. The catch-all pattern stands last because it
    // matches every code and, read first, would hide the others.
    boot["barcode_nomenclature"] =
        Json{{"name", "Nomenclature par défaut"},
             {"rules", Json::array({Json{{"name", "Articles pesés"}, {"type", "weight"}, {"pattern", "21.....{NNDDD}"}},
                                    Json{{"name", "Prix"}, {"type", "price"}, {"pattern", "23.....{NNNDD}"}},
                                    Json{{"name", "Clients"}, {"type", "client"}, {"pattern", "042"}},
                                    Json{{"name", "Articles"}, {"type", "product"}, {"pattern", ".*"}}})}};
    boot["loyalty"] =
        Json{{"available", true}, {"programs", Json::array({Json{{"id", 1}, {"name", "Carte fidélité"}}})}};
    return boot;
}

// The application the screens draw over; the last few are kept alive, since the tool deletes its routes later.
TestApp& shop(const RenderContext& ctx, bool withPassword, std::optional<LabelSettings> labels = {},
              bool damagedPassword = false) {
    // A screen keeps using its app after this function returns, so the apps live in a static list.
    // The reference returned stays good through the next three calls; the fourth destroys its app.
    static std::deque<std::unique_ptr<TestApp>> apps;
    // The settings repeat the look the window already has, so the choices marked on the interface
    // tab agree with the way the picture is drawn.
    const ThemeInputs& look = Theme::of(ctx.window).inputs;
    test::TestAppOptions options;
    options.settings = AppSettings().copyWith({.language = ctx.language,
                                               .primaryColor = int64_t(look.seed),
                                               .autoSyncMinutes = 15,
                                               .sessionTimeoutMinutes = 5,
                                               .terminalName = QStringLiteral("CAISSE-1"),
                                               .uiScale = look.scale,
                                               .touchMode = look.touch,
                                               .saleOrders = true,
                                               .uiStyle = look.style,
                                               .darkMode = look.dark,
                                               .labels = labels});
    apps.push_back(std::make_unique<TestApp>(options));
    // The new app is added before the trim and the trim takes from the front, so the app about to
    // be returned is not the one dropped. Each old app settles first, so that its pending work
    // does not outlive it.
    while (apps.size() > 4) {
        apps.front()->settle();
        apps.pop_front();
    }
    TestApp& app = *apps.back();
    // The cached copy is dated 1800 seconds, half an hour, before the app's own clock and not the
    // machine's, so its age does not depend on when the tool runs.
    app.folder.cachePointOfSale(shopBoot(withPassword, damagedPassword), app.clock.nowUtc().addSecs(-1800));
    app.module->answer("list_configs", Json::array({test::configJson(1, "Caisse 1")}));
    app.module->answer("get_session_state", Json{{"session", {{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}}});
    app.module->answer("session_login", 4);
    app.module->answer("get_server_info", Json{{"odoo_version", "18.0"}, {"api_version", "1.0.0"}});
    app.rememberConnection();
    // Starting comes last: the cached point of sale, the scripted answers and the remembered
    // connection must be in place before the controller looks for them.
    test::runTask(app.controller().init());
    return app;
}

// Shows the settings over a fresh app and returns the screen, so that a caller can go on driving
// it, as the gate picture does with tryPassword.
SettingsScreen* openSettings(RenderContext& ctx, bool withPassword, SettingsTab tab,
                             std::optional<LabelSettings> labels = {}) {
    TestApp& app = shop(ctx, withPassword, labels);
    SettingsHooks hooks;
    // The hook has a body that does nothing, so calling it opens no window over the picture.
    hooks.openDiagnostics = [](QWidget*) {};
    auto* screen = new SettingsScreen(app.context(), hooks);
    ctx.nav->show(new Route(Route::Kind::Page, screen));
    screen->selectTab(tab);
    return screen;
}

// Shared by the security and labels pages. The longer pages give their own heights: 3400 for the
// point of sale, 2300 for the interface and 1900 for the permissions.
const QSize kTall(1280, 1500);

// The password typed is not the settings': the gate says why it stays shut.
void tryPassword(SettingsScreen* screen) {
    // Without a password field there is no gate to try, and the screen is left as it stands.
    if (screen->passwordField()) {
        screen->passwordField()->setText(QStringLiteral("1357"));
        screen->unlockButton()->click();
        // The check goes on after the click returns, so the events are run until the gate has its
        // answer. After five seconds the wait ends without an error and the picture shows whatever
        // state was reached.
        QDeadlineTimer deadline(5000);
        while (screen->gate().checking() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Event processing returns at once when nothing is queued; the short sleep keeps the
            // wait from spinning a core.
            QThread::msleep(5);
        }
    }
}

}  // namespace

CORVEL_RENDER_SCREEN("settings.gate", "Settings password gate after a wrong password",
                     [](RenderContext& ctx) { tryPassword(openSettings(ctx, true, SettingsTab::connection)); });
CORVEL_RENDER_SCREEN("settings.gate_damaged", "Settings password gate whose stored password is damaged",
                     [](RenderContext& ctx) {
                         SettingsHooks hooks;
                         hooks.openDiagnostics = [](QWidget*) {};
                         // The app is asked for directly because openSettings has no way to pass
                         // the damaged password on. The empty labels only fill the third place so
                         // that the fourth argument can be given.
                         TestApp& app = shop(ctx, true, std::nullopt, true);
                         auto* screen = new SettingsScreen(app.context(), hooks);
                         ctx.nav->show(new Route(Route::Kind::Page, screen));
                         tryPassword(screen);
                     });
CORVEL_RENDER_SCREEN("settings.connection", "Settings: connection tab",
                     [](RenderContext& ctx) { openSettings(ctx, false, SettingsTab::connection); });
CORVEL_RENDER_SCREEN(
    "settings.pos", "Settings: point-of-sale tab (tall)",
    [](RenderContext& ctx) { openSettings(ctx, false, SettingsTab::pos); }, QSize(1280, 3400));
CORVEL_RENDER_SCREEN(
    "settings.interface", "Settings: interface tab with the appearance tiles (tall)",
    [](RenderContext& ctx) { openSettings(ctx, false, SettingsTab::interface); }, QSize(1280, 2300));
CORVEL_RENDER_SCREEN(
    "settings.permissions", "Settings: permissions tab (tall)",
    [](RenderContext& ctx) { openSettings(ctx, false, SettingsTab::permissions); }, QSize(1280, 1900));
CORVEL_RENDER_SCREEN(
    "settings.security", "Settings: security tab",
    [](RenderContext& ctx) { openSettings(ctx, false, SettingsTab::security); }, kTall);
CORVEL_RENDER_SCREEN(
    "settings.labels_unfit", "Settings: labels tab whose big-price QR labels would not scan",
    [](RenderContext& ctx) {
        // The two fields are set together, as it is this pair the tab has to judge; the others
        // keep their defaults. They enter through the app's settings before it starts, so the tab
        // opens on them without a click.
        LabelSettings labels;
        labels.bigPrice = true;
        labels.barcodeType = QStringLiteral("qr");
        openSettings(ctx, false, SettingsTab::labels, labels);
    },
    kTall);
CORVEL_RENDER_SCREEN("settings.placeholder", "Settings: a tab not in this build (database)",
                     [](RenderContext& ctx) { openSettings(ctx, false, SettingsTab::database); });

}  // namespace corvel
