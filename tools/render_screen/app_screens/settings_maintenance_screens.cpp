// The printing, labels, screens and database pages of the settings and the layout editor, over a small shop
// with two printers (one offline), two backups and a sale not yet sent.

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "data/store/sqlite_store.h"
#include "l10n/tr_context.h"
#include "screen_registry.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/segmented_choice.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/screens/settings/template_editor_screen.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

using test::TestApp;

// Registers the settings pages and the layout editor as named screens, each with a title, a set-up
// function and a window size. Each set-up calls openShop, directly or through openTab, which
// builds a test application with its own temporary documents folder, fills it with sample state
// and then shows a page in the navigator of the render context. The shops live in a static list,
// because a page goes on using its application after the set-up function has returned. The list
// keeps the three newest, so a shop reference must not be held across many openings.
struct Shop {
    std::unique_ptr<TestApp> app;
    QTemporaryDir documents;
};

Shop& openShop(const RenderContext& ctx) {
    static std::deque<std::unique_ptr<Shop>> shops;
    // The look of the render window is copied into the shop's settings before the application is
    // built, so that both use the same theme, scale and language.
    const ThemeInputs& look = Theme::of(ctx.window).inputs;
    test::TestAppOptions options;
    options.settings = AppSettings().copyWith({.language = ctx.language,
                                               .primaryColor = int64_t(look.seed),
                                               .uiScale = look.scale,
                                               .touchMode = look.touch,
                                               .uiStyle = look.style,
                                               .darkMode = look.dark});
    // The second copyWith starts from the result of the first, so the language and look set above
    // are kept.
    options.settings = options.settings.copyWith(
        {.customerDisplay = true, .customerWelcome = QStringLiteral("Bienvenue chez Atlas Market")});
    auto shop = std::make_unique<Shop>();
    shop->app = std::make_unique<TestApp>(options);
    TestApp& app = *shop->app;
    app.printerBackend.printers = {{QStringLiteral("EPSON-TM-T20"), true, true},
                                   {QStringLiteral("Brother-QL-800"), false, false}};
    Json boot = test::bootstrapJson();
    // The cached data is dated half an hour before the application's own clock, not the system's,
    // so its age is the same on every run.
    app.folder.cachePointOfSale(boot, app.clock.nowUtc().addSecs(-1800));
    // The canned server answers and the remembered connection have to be in place before init()
    // runs below.
    app.module->answer("list_configs", Json::array({test::configJson(1, "Caisse 1")}));
    app.module->answer("get_session_state", Json{{"session", {{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}}});
    app.module->answer("session_login", 4);
    app.module->answer("get_server_info", Json{{"odoo_version", "18.0"}, {"api_version", "1.0.0"}});
    app.rememberConnection();
    test::runTask(app.controller().init());
    // Two backups and two advertising images.
    const QString backups = QDir(shop->documents.path()).filePath(QStringLiteral("Corvel POS/Sauvegardes"));
    QDir().mkpath(backups);
    // The store and the path are parameters, not captures. A coroutine copies its parameters into
    // its own frame, whereas captures stay in the lambda object, which is a temporary here.
    test::runTask([](SqliteStore* store, QString target) -> QCoro::Task<void> {
        co_await store->backupTo(target);
    }(&app.folder.store(), QDir(backups).filePath(QStringLiteral("corvel_pos_2026-12-13_18-05.db"))));
    // The second backup is a copy of the first under a later date, so the first has to be complete
    // by now. QFile::copy does not overwrite, which is no matter in a folder just created.
    QFile::copy(QDir(backups).filePath(QStringLiteral("corvel_pos_2026-12-13_18-05.db")),
                QDir(backups).filePath(QStringLiteral("corvel_pos_2026-12-14_09-30.db")));
    // The slides go into the application's data folder, while the backups go into the documents
    // folder of the shop.
    const QString ads = QDir(app.folder.path()).filePath(QStringLiteral("ads"));
    QDir().mkpath(ads);
    // The colours are written as alpha, red, green, blue, with FF in front for opaque.
    for (const auto& [name, colour] : {std::pair{"promo-1.png", 0xFF2563EBu}, std::pair{"promo-2.png", 0xFFF59E0Bu}}) {
        QImage image(800, 450, QImage::Format_RGB32);
        image.fill(QColor::fromRgba(colour));
        QPainter painter(&image);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(96);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("-20 %"));
        // The painter has to let go of the image before it is saved; otherwise it would stay
        // active until the end of the loop body.
        painter.end();
        image.save(QDir(ads).filePath(QString::fromLatin1(name)));
    }
    shops.push_back(std::move(shop));
    // The fourth shop pushes out the first. Its application is settled before it is destroyed, and
    // the newest, at the back, is never the one removed.
    while (shops.size() > 3) {
        shops.front()->app->settle();
        shops.pop_front();
    }
    return *shops.back();
}

void openTab(RenderContext& ctx, SettingsTab tab) {
    Shop& shop = openShop(ctx);
    SettingsHooks hooks;
    // Points the settings screen at the shop's temporary folder, where openShop put the two
    // backups, so the page does not depend on the user's own documents.
    hooks.documentsDir = shop.documents.path();
    auto* screen = new SettingsScreen(shop.app->context(), hooks);
    ctx.nav->show(new Route(Route::Kind::Page, screen));
    // The tab is chosen once the screen is in the navigator, which is why the pointer is kept
    // after the route has received it.
    screen->selectTab(tab);
}

}  // namespace

CORVEL_RENDER_SCREEN(
    "settings.printing", "Settings: printing tab (tall)",
    [](RenderContext& ctx) { openTab(ctx, SettingsTab::printing); }, QSize(1280, 1900));
CORVEL_RENDER_SCREEN(
    "settings.labels", "Settings: labels tab (tall)", [](RenderContext& ctx) { openTab(ctx, SettingsTab::labels); },
    QSize(1280, 3300));
CORVEL_RENDER_SCREEN(
    "settings.screens", "Settings: screens tab with the customer display on and two slides",
    [](RenderContext& ctx) { openTab(ctx, SettingsTab::screens); }, QSize(1280, 1300));
CORVEL_RENDER_SCREEN(
    "settings.database", "Settings: database tab with two backups",
    [](RenderContext& ctx) { openTab(ctx, SettingsTab::database); }, QSize(1280, 1100));
CORVEL_RENDER_SCREEN(
    "settings.database_refused", "Settings: database tab refusing a damaged backup",
    [](RenderContext& ctx) {
        openTab(ctx, SettingsTab::database);
        // The refusal is shown directly as an error toast over the normal page. No damaged file is
        // opened to provoke it.
        showToast(ctx.nav, TrContext::tr(ctx.nav, QStringLiteral("db.refused_damaged")), true);
    },
    QSize(1280, 1100));
// A wipe asked for over sales of this workstation still not in Odoo: refused, nothing wiped.
CORVEL_RENDER_SCREEN(
    "settings.database_wipe_refused", "Settings: database tab refusing a wipe over two unsent sales",
    [](RenderContext& ctx) {
        openTab(ctx, SettingsTab::database);
        // The number in the message is the 2 given here; it is not counted from the shop's store.
        showToast(ctx.nav, TrContext::tr(ctx.nav, QStringLiteral("db.wipe_refused_unsent"), {{QStringLiteral("n"), 2}}),
                  true);
    },
    QSize(1280, 1100));
CORVEL_RENDER_SCREEN(
    "settings.template_editor", "Layout editor of the thermal receipt with its preview",
    [](RenderContext& ctx) {
        Shop& shop = openShop(ctx);
        ctx.nav->show(new Route(Route::Kind::Page,
                                new TemplateEditorScreen(shop.app->context(), QStringLiteral("thermal"), ctx.nav)));
    },
    QSize(1280, 1500));
CORVEL_RENDER_SCREEN(
    "settings.template_editor_preview",
    "Layout editor of the thermal receipt with its preview chosen (alone where the window is too narrow for both)",
    [](RenderContext& ctx) {
        Shop& shop = openShop(ctx);
        auto* editor = new TemplateEditorScreen(shop.app->context(), QStringLiteral("thermal"), ctx.nav);
        ctx.nav->show(new Route(Route::Kind::Page, editor));
        // The switch is looked up by its object name. If it is not found, the editor is shown as
        // it opened. click() acts like a user's press, so the editor reacts through its usual
        // signals.
        if (auto* panes = editor->findChild<SegmentedChoice*>(QStringLiteral("editorPanes"))) {
            panes->button(1)->click();
        }
    },
    QSize(1280, 1500));
CORVEL_RENDER_SCREEN(
    "settings.template_editor_a4", "Layout editor of the A4 document",
    [](RenderContext& ctx) {
        // Same set-up as the thermal editor with the a4 template, in a window 1400 wide instead of
        // 1280.
        Shop& shop = openShop(ctx);
        ctx.nav->show(
            new Route(Route::Kind::Page, new TemplateEditorScreen(shop.app->context(), QStringLiteral("a4"), ctx.nav)));
    },
    QSize(1400, 1500));

}  // namespace corvel
