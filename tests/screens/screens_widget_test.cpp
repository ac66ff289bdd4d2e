// The screens' widgets against a scripted module and a real database: what a cashier sees and what a press does
// in the cases the flow against the server does not reach.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "l10n/tr_context.h"
#include "screens/screen_shell.h"
#include "support/app/applied_theme.h"
#include "support/app/controller_checks.h"
#include "support/app/test_app.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/status_chip.h"
#include "ui/screens/common/language_menu.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/common/tap_card.h"
#include "ui/screens/common/top_bar.h"
#include "ui/screens/startup/diagnostics_run.h"

namespace corvel::test {
namespace {

// Signed in on a cached point of sale whose session is open: phase pos.
void startSelling(TestApp& app, const PosFixture& fixture = {}) {
    // The cached data, the scripted answers and the saved connection all have to be in place
    // before init() runs, since the start works from them. A fixture whose session is null ends in
    // phase session instead of pos, which the opening tests rely on.
    app.cachePointOfSale(fixture);
    app.module->answer("list_configs", Json::array({configJson(fixture.configId, fixture.name)}));
    app.module->answer("get_session_state", Json{{"session", fixture.session}});
    app.module->answer("session_login", 4);
    app.module->answer("get_server_info", Json::object());
    app.rememberConnection();
    runTask(app.controller().init());
    settleStarted(app.controller());
}

// Collects the tooltips of the bar's buttons that are not hidden. isVisibleTo(bar) tells whether a
// button would show if the bar did, so this works although the tests never show the shell's
// window; isVisible() would be false for every button there.
QStringList tooltips(TopBar* bar) {
    QStringList list;
    for (QPushButton* button : bar->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(bar)) {
            list.append(button->toolTip());
        }
    }
    return list;
}

// Walks one lock through its refusals and then its release: an empty field, a wrong secret sent
// with Return, then the right secret sent from the button. The phase is read after each attempt,
// so an unlock that came too early would be caught at the step that caused it.
TEST(LockScreenWidget, SecretUnlocksOnlyWhenRightAndTheFieldEmptiesEachTimeAndEnterPressesUnlock) {
    TestApp app;
    startSelling(app);
    ASSERT_EQ(app.controller().state().phase(), AppPhase::pos);
    ScreenShell shell(app.context());
    app.controller().lock();
    LockScreen* lock = shell.lockScreen();
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->unlockAsButton()->isVisibleTo(lock)) << "no cashier: the secret unlocks";

    click(lock->unlockButton());
    EXPECT_EQ(app.controller().state().phase(), AppPhase::locked) << "an empty field never unlocks";
    QTest::keyClicks(lock->secretField(), QStringLiteral("ADMIN"));
    QTest::keyClick(lock->secretField(), Qt::Key_Return);
    EXPECT_EQ(app.controller().state().phase(), AppPhase::locked);
    EXPECT_EQ(lock->secretField()->text(), QString());
    EXPECT_TRUE(lock->errorBanner()->isVisibleTo(lock));
    EXPECT_EQ(lock->errorBanner()->text(), QStringLiteral("Identifiant incorrect."));
    // The right secret is typed while the refusal still shows. The message belongs to the last
    // attempt, so it has to stand until the next one is made, not vanish at the first key.
    QTest::keyClicks(lock->secretField(), QString::fromLatin1(TestApp::secret));
    EXPECT_TRUE(lock->errorBanner()->isVisibleTo(lock)) << "typing does not clear the error";
    // Tab to "Unlock", then Enter presses it as Space would.
    lock->unlockButton()->setFocus();
    // Outside a dialog a QPushButton answers Space but by default not Return, so this press works
    // only if the application adds it. The key goes to the button itself, not to the field, whose
    // own Return was covered above.
    QTest::keyClick(lock->unlockButton(), Qt::Key_Return);
    EXPECT_EQ(app.controller().state().phase(), AppPhase::pos);
    // The phase alone would not prove that the cashier can work again: the lock covers the
    // navigator, and that cover has to be gone as well.
    EXPECT_FALSE(shell.nav().isCovered());
}

// On a small till at the largest zoom, by touch and in Arabic, the secret's form with a wrong secret's message keeps
// its field, message and keys whole inside the window (the lock's picture gives them its room), and its key
// unlocks.
TEST(LockScreenWidget, OnASmallTillTheSecretFormIsWholeAndItsKeyUnlocks) {
    TestApp app;
    startSelling(app);
    // The theme is applied before the shell is built, so the widgets are created with the Arabic
    // layout, the 1.6 zoom and the touch sizes. It outlives this test's objects, which is why the
    // last line puts French, 1.0 and no touch back.
    applyTheme(QStringLiteral("ar"), 1.6, true);
    ScreenShell shell(app.context());
    shell.window().resize(1024, 600);
    app.controller().lock();
    LockScreen* lock = shell.lockScreen();
    ASSERT_NE(lock, nullptr);
    QTest::keyClicks(lock->secretField(), QStringLiteral("ADMIN"));
    click(lock->unlockButton());
    ASSERT_TRUE(lock->errorBanner()->isVisibleTo(lock));
    // Showing the banner only posts a layout request. Without this turn of the event loop the
    // rectangles read below would be those from before the message took its room.
    QApplication::processEvents();
    const QRect window = shell.window().rect();
    // A widget's position is relative to its parent, so each part is mapped into the window before
    // it is compared with it. Being inside is not enough: a layout short of room can squeeze a
    // part, hence the second check against its minimum height.
    for (QWidget* part : std::initializer_list<QWidget*>{lock->secretField(), lock->errorBanner(), lock->unlockButton(),
                                                         lock->logoutButton()}) {
        const QRect shown(part->mapTo(&shell.window(), QPoint()), part->size());
        EXPECT_TRUE(window.contains(shown)) << part->metaObject()->className();
        EXPECT_GE(part->height(), part->minimumSizeHint().height()) << part->metaObject()->className();
    }
    const QRect field(lock->secretField()->mapTo(&shell.window(), QPoint()), lock->secretField()->size());
    const QRect banner(lock->errorBanner()->mapTo(&shell.window(), QPoint()), lock->errorBanner()->size());
    // Both rectangles may lie inside the window and still cover one another, so the overlap is
    // checked apart.
    EXPECT_FALSE(field.intersects(banner));
    QTest::keyClicks(lock->secretField(), QString::fromLatin1(TestApp::secret));
    click(lock->unlockButton());
    EXPECT_EQ(app.controller().state().phase(), AppPhase::pos);
    applyTheme(QStringLiteral("fr"), 1.0, false);
}

// The screen is fed states by hand through showState(), without the controller, so each
// expectation follows from the one field that differs. Every later state is derived from the same
// listed state.
TEST(ConfigSelectWidget, OnlyEnabledCardsReactAndNotWhileBusy) {
    TestApp app;
    ScreenShell shell(app.context());
    ConfigSelectScreen screen(app.context());
    // The two configurations differ in the last argument: the first keeps the default and gets an
    // action, the second passes false and its card is drawn without one.
    const std::vector<Json> configs{configJson(1, "Caisse 1"), configJson(2, "Caisse 2", false)};
    const AppState listed =
        AppState().copyWith({.phase = AppPhase::selectConfig, .login = QStringLiteral("admin"), .configs = configs});
    screen.showState(listed);
    ASSERT_EQ(screen.cards().size(), 2u);
    EXPECT_TRUE(screen.cards()[0]->hasAction());
    EXPECT_FALSE(screen.cards()[1]->hasAction()) << "closed to workstations";
    EXPECT_FALSE(screen.emailWarning()->isVisibleTo(&screen)) << "no user map: no warning";
    EXPECT_TRUE(screen.connectedAs()->text().contains(QStringLiteral("admin"))) << "the login stands for the user";
    screen.showState(listed.copyWith({.busy = true}));
    EXPECT_FALSE(screen.cards()[0]->hasAction());
    // This starts again from the listed state, which is not busy. An explicit empty vector
    // replaces the list, whereas a field left out of copyWith() keeps its value, as the
    // configurations did in the busy state above.
    screen.showState(listed.copyWith({.configs = std::vector<Json>{}}));
    EXPECT_TRUE(screen.emptyText()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.cards().empty());
}

TEST(SessionScreenWidget, OfflineOffersNoOpeningAndABadAmountOpensNothing) {
    TestApp app;
    PosFixture fixture;
    fixture.session = Json();  // no session on the server
    startSelling(app, fixture);
    ASSERT_EQ(app.controller().state().phase(), AppPhase::session);
    ScreenShell shell(app.context());
    auto* screen = shell.pageAs<SessionScreen>();
    ASSERT_NE(screen, nullptr);
    const QString change = QStringLiteral("Changer de point de vente");
    // The button for changing the point of sale is looked for by its tooltip, first online, where
    // it has to be found. Without that first check, its absence offline could just mean that the
    // text is spelled differently.
    EXPECT_TRUE(tooltips(screen->topBar()).contains(change));
    EXPECT_TRUE(screen->openButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->cashField()->isVisibleTo(screen)) << "no cash control: no cash field";

    // The offline state is handed to the screen alone and the controller stays as it was. Only the
    // online flag differs from the state above, so the two buttons can disappear for no other
    // reason.
    screen->showState(app.controller().state().copyWith({.online = false}));
    EXPECT_FALSE(screen->openButton()->isVisibleTo(screen));
    EXPECT_FALSE(tooltips(screen->topBar()).contains(change));
}

// Offline, an open session this workstation holds no login number of is told as out of reach until the server
// answers, never as one it did not join: the notice under it says what it lacks.
TEST(SessionScreenWidget, OfflineWithoutALoginNumberTheSessionIsOutOfReachNotUnjoined) {
    TestApp app;
    app.cachePointOfSale();
    app.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, 1);
    // The connection fails as unreachable, so the start has to fall back on the cached point of
    // sale. No session_login answer is scripted either, which leaves the workstation without a
    // login number.
    app.module->fail("connect", unreachableError());
    runTask(app.controller().init());
    settleStarted(app.controller());
    ASSERT_EQ(app.controller().state().phase(), AppPhase::session);
    ASSERT_FALSE(app.controller().state().online());
    ScreenShell shell(app.context());
    auto* screen = shell.pageAs<SessionScreen>();
    ASSERT_NE(screen, nullptr);
    const QString headline = screen->stateLabel()->text();
    // Comparing with the translated key proves which message was chosen, but would pass whatever
    // its wording. The two checks on the French words below hold the text itself to saying out of
    // reach and not never joined.
    EXPECT_EQ(headline, TrContext::tr(screen, QStringLiteral("session.open_offline")));
    EXPECT_TRUE(headline.contains(QStringLiteral("injoignable"))) << headline.toStdString();
    EXPECT_FALSE(headline.contains(QStringLiteral("jamais"))) << headline.toStdString();
}

TEST(SessionScreenWidget, OpeningCashIsCheckedBeforeTheConfirmation) {
    TestApp app;
    PosFixture fixture;
    fixture.session = Json();
    // Cash control on this point of sale.
    Json boot = bootstrapJson(fixture);
    // The bootstrap is changed by hand before it is cached, because cash control has to be on when
    // the controller loads it. That is also why this test repeats the steps of startSelling(),
    // which caches the fixture as it is.
    boot["config"]["cash_control"] = true;
    app.folder.cachePointOfSale(boot, app.clock.nowUtc());
    app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
    app.module->answer("get_session_state", Json{{"session", nullptr}});
    app.module->answer("get_server_info", Json::object());
    app.rememberConnection();
    runTask(app.controller().init());
    settleStarted(app.controller());
    ScreenShell shell(app.context());
    auto* screen = shell.pageAs<SessionScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->cashField()->isVisibleTo(screen));
    // A negative amount and an empty field are both refused. runTask() waits for open() to end and
    // nobody here answers a dialog, so a confirmation asked before the check would leave the task
    // waiting.
    for (const QString& typed : {QStringLiteral("-5"), QString()}) {
        screen->cashField()->setText(typed);
        runTask(screen->open());
        ASSERT_TRUE(screen->error().has_value()) << typed.toStdString();
        // The error is a variant, and a refusal made by the screen itself holds a translation key
        // as a QString, not text ready to show.
        EXPECT_EQ(std::get<QString>(*screen->error()), QStringLiteral("session.err_opening_cash"));
        EXPECT_EQ(screen->cashField()->text(), typed) << "the field keeps its text";
    }
    // Declining the confirmation changes nothing.
    screen->cashField()->setText(QStringLiteral("0"));
    screen->notesField()->setPlainText(QStringLiteral("fond"));
    // The task is started and kept instead of being run to its end, because it waits on the dialog
    // that the next lines cancel. It is finished with runTask() after the click, so the checks
    // below read a settled screen.
    QCoro::Task<void> opening = screen->open();
    ASSERT_TRUE(waitUntil([&] { return findDialog(shell.nav(), QStringLiteral("cancelButton")) != nullptr; }));
    click(findDialog(shell.nav(), QStringLiteral("cancelButton")));
    runTask(std::move(opening));
    EXPECT_FALSE(screen->opening());
    EXPECT_EQ(screen->notesField()->toPlainText(), QStringLiteral("fond"));
    EXPECT_EQ(app.module->count("open_session"), 0);
}

TEST(ConnectionScreenWidget, RequiredFieldsBindingAndOfflineWithoutSecret) {
    TestApp app;
    // The binding is written under the same key to the folder's settings and to the secret store
    // before the start, so that the screen finds it when it is built.
    app.folder.setValue(QString::fromLatin1(AppController::keyPosBinding), QStringLiteral("Caisse 1"));
    app.secrets.set(QString::fromLatin1(AppController::keyPosBinding), QStringLiteral("Caisse 1"));
    runTask(app.controller().init());
    ScreenShell shell(app.context());
    auto* screen = shell.pageAs<ConnectionScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->bindingField()->text() == QLatin1String("Caisse 1"); }))
        << "the saved binding fills the empty field";
    screen->addressField()->setText(QStringLiteral("localhost"));
    // The button is also hidden while the search for local data is still running. Waiting for the
    // answer makes the next check mean that there is none, not that it is not known yet.
    ASSERT_TRUE(waitUntil([&] { return screen->offlineDataKnown(); }));
    EXPECT_FALSE(screen->offlineButton()->isVisibleTo(screen)) << "never selected a point of sale here";
    EXPECT_TRUE(screen->connectButton()->isEnabled());

    // Spaces alone count as an empty database name. The login and the secret are filled in, so
    // this field is the only cause for the refusal below.
    screen->databaseField()->setText(QStringLiteral("   "));
    screen->loginField()->setText(QStringLiteral("admin"));
    screen->secretField()->setText(QStringLiteral("x"));
    // The key inside the secret's field shows it and hides it again.
    auto* eye = screen->secretField()->findChild<QToolButton*>(QStringLiteral("secretEye"));
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(screen->secretField()->echoMode(), QLineEdit::Password);
    click(eye);
    EXPECT_EQ(screen->secretField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->toolTip(), TrContext::tr(screen, QStringLiteral("conn.hide_secret")));
    click(eye);
    EXPECT_EQ(screen->secretField()->echoMode(), QLineEdit::Password);
    runTask(screen->connectNow());
    EXPECT_TRUE(screen->errorBanner()->isVisibleTo(screen));
    EXPECT_EQ(screen->errorBanner()->text(), TrContext::tr(screen, QStringLiteral("conn.err_required")));
    EXPECT_EQ(app.controller().state().phase(), AppPhase::connect);

    // Offline without a typed or remembered secret: the controller's error shows in the same box.
    screen->secretField()->clear();
    runTask(screen->workOffline());
    // Both codes are accepted, as this workstation lacks the secret and the cached data alike and
    // the test does not fix which is told first. What matters is that the error reaches the
    // screen's own banner.
    ASSERT_TRUE(waitUntil([&] {
        return codeOf(app.controller().state().error()) == QLatin1String("OFFLINE_PASSWORD_REQUIRED") ||
               codeOf(app.controller().state().error()) == QLatin1String("OFFLINE_NO_CACHE");
    }));
    EXPECT_TRUE(screen->errorBanner()->isVisibleTo(screen));
}

// A saved connection that could not be read leaves the form empty: the screen says why, once.
TEST(ConnectionScreenWidget, AnUnreadableSavedConnectionIsExplained) {
    // Each trouble gets its own application, so a notice left by the first round cannot satisfy
    // the second.
    for (const auto& [trouble, key] : {std::pair{SecretStore::Trouble::setAside, "notice.connection_set_aside"},
                                       std::pair{SecretStore::Trouble::unreadable, "notice.connection_unreadable"}}) {
        SCOPED_TRACE(key);
        TestApp app;
        // The trouble has to be set before init(), which reads the saved connection and turns the
        // failure into the notice shown on the form.
        app.secrets.trouble = trouble;
        runTask(app.controller().init());
        ScreenShell shell(app.context());
        auto* screen = shell.pageAs<ConnectionScreen>();
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->errorBanner()->isVisibleTo(screen));
        EXPECT_EQ(screen->errorBanner()->text(), TrContext::tr(screen, QString::fromLatin1(key)));

        // The next start has nothing more to say.
        TestApp next;
        runTask(next.controller().init());
        EXPECT_FALSE(next.controller().state().notice());
    }
}

TEST(PermissionGuardWidget, RefusedWithoutValidationShowsAWarningNamingTheAction) {
    TestAppOptions options;
    // With validation off a refusal is final: no manager is asked, so ensurePermission() ends by
    // itself and runTask() can wait for it without a dialog being answered.
    options.settings = AppSettings().copyWith({.permissions = PermissionTable().withValidation(false)});
    TestApp app(options);
    PosFixture fixture;
    fixture.userIsManager = false;
    startSelling(app, fixture);
    ScreenShell shell(app.context());
    // This user may give a discount but not change a price. The allowed action comes first,
    // because a toast already on screen from the refusal would hide whether it shows one of its
    // own.
    EXPECT_TRUE(runTask(PermissionGuard::ensurePermission(shell.page(), app.context(), Perm::discount)));
    EXPECT_FALSE(shell.nav().toasts().isShowing()) << "an allowed action shows nothing";
    EXPECT_FALSE(runTask(PermissionGuard::ensurePermission(shell.page(), app.context(), Perm::price)));
    ASSERT_TRUE(shell.nav().toasts().isShowing());
    EXPECT_EQ(shell.nav().toasts().kind(), ToastKind::Warning);
    EXPECT_TRUE(shell.nav().toasts().text().contains(TrContext::tr(shell.page(), PermInfo::labelKey(Perm::price))))
        << shell.nav().toasts().text().toStdString();
}

TEST(DiagnosticsChecks, NoServerSavedAndAnOfflineDefaultPrinter) {
    TestApp app;
    // The two flags mark the default printer and whether it can be reached. Ticket is {true,
    // false}, hence default and offline, which gives KO in lines[5]; Bureau is {false, true},
    // hence OK in lines[6].
    app.printerBackend.printers = {{QStringLiteral("Ticket"), true, false}, {QStringLiteral("Bureau"), false, true}};
    const S english(QStringLiteral("en"));
    const std::vector<DiagnosticCheck> checks = runTask(DiagnosticsRun::run(app.context(), english));
    QStringList lines;
    for (const DiagnosticCheck& check : checks) {
        lines.append(DiagnosticsRun::checkLine(check));
    }
    // The lines are read by index below, so a wrong count must end the test here. Seven is three
    // lines of information, the connector, the database and one line for each of the two printers.
    ASSERT_EQ(lines.size(), 7) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("i Application: Corvel POS 1.17.0+4 · ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("i Support: ")));
    EXPECT_EQ(lines[2], QStringLiteral("i Data folder: ") + app.folder.path());
    EXPECT_EQ(lines[3], QStringLiteral("KO Odoo API (connector): Connection not configured"));
    EXPECT_EQ(lines[4], QStringLiteral("OK Local database: Available")) << "no point of sale: the probe alone";
    EXPECT_EQ(lines[5], QStringLiteral("KO Printer: Ticket (System default printer) — offline"));
    EXPECT_EQ(lines[6], QStringLiteral("OK Printer: Bureau"));
}

TEST(DiagnosticsChecks, LoadedPointOfSaleCountsItsJournal) {
    TestApp app;
    startSelling(app);
    const S english(QStringLiteral("en"));
    std::vector<DiagnosticCheck> checks = runTask(DiagnosticsRun::run(app.context(), english));
    // Rows are found by label, because a loaded point of sale adds rows and shifts the positions.
    // A missing label gives an empty string, so the comparison fails with a readable message.
    const auto line = [&checks](const char* label) {
        for (const DiagnosticCheck& check : checks) {
            if (check.label == QLatin1String(label)) {
                return DiagnosticsRun::checkLine(check);
            }
        }
        return QString();
    };
    EXPECT_EQ(line("Local database"), QStringLiteral("OK Local database: 0 products, 0 customers cached"));
    EXPECT_TRUE(line("Synchronization").startsWith(QStringLiteral("OK Synchronization: Synced: ")));
    EXPECT_EQ(line("Unsynchronized sales"), QStringLiteral("OK Unsynchronized sales: 0 pending, 0 in conflict"));
    // Only the mark is compared, since the detail after it depends on how the connection failed.
    EXPECT_EQ(line("Odoo API (connector)").left(3), QStringLiteral("KO ")) << "the scripted module has no server";
}

// An Arabic name's line is taller than a Latin one's, and a long name takes two: the cards of a row still keep their
// pictures level.
TEST(CashierScreenWidget, ThePicturesOfARowStayLevelWhateverTheScriptOfTheNames) {
    applyTheme(QStringLiteral("fr"), 1.0, false);
    TestApp app;
    Json raw = bootstrapJson();
    raw["config"]["module_pos_hr"] = true;
    raw["employees"] =
        Json::array({Json{{"id", 1}, {"name", "Yasmine Benali"}, {"role", "manager"}},
                     Json{{"id", 2}, {"name", "سعاد العلوي"}, {"role", "cashier"}},
                     Json{{"id", 3}, {"name", "Hugo Martin-Delacroix de la Fontaine"}, {"role", "cashier"}}});
    QWidget window;
    window.resize(1366, 768);
    auto* layout = new QVBoxLayout(&window);
    auto* screen = new CashierScreen(app.context());
    layout->addWidget(screen);
    screen->showState(AppState().copyWith(
        {.phase = AppPhase::cashier, .boot = std::make_shared<const PosBootstrap>(std::move(raw))}));
    // The attribute has to be set before show(): the window then goes through its real layout
    // without appearing on the screen.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    ASSERT_EQ(screen->cards().size(), 3u);
    // The grid places its cards after the window's first layout, later on a loaded machine: wait for one row.
    ASSERT_TRUE(waitUntil([&] {
        const auto cards = screen->cards();
        return cards[0]->x() != cards[1]->x() && cards[1]->x() != cards[2]->x() && cards[0]->y() == cards[2]->y();
    })) << "the cards never stood side by side";
    std::vector<int> tops;
    for (TapCard* card : screen->cards()) {
        // A card's picture is the label that holds a pixmap. Its centre is mapped into the window,
        // since positions inside different cards could be equal while the cards themselves are not
        // level.
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) {
                tops.push_back(label->mapTo(&window, label->contentsRect().center()).y());
            }
        }
    }
    // One picture per card is required before the comparison: with one missing or one too many,
    // the indexes would no longer stand for the three names.
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops[1], tops[0]) << "the Arabic name's picture";
    EXPECT_EQ(tops[2], tops[0]);
    applyTheme(QStringLiteral("fr"), 1.0, false);
}

TEST(LanguageMenuWidget, AChoiceIsStoredAndTheSameOneStoredAgain) {
    TestApp app;
    LanguageMenu menu(app.context());
    menu.choose(QStringLiteral("ar"));
    // The choice is written some time after choose() returns, hence the wait. The quotes are part
    // of the text searched for, so that the letters inside another word of the settings do not
    // match.
    ASSERT_TRUE(waitUntil([&] {
        return app.folder.value(QStringLiteral("app.settings")).value_or(QString()).contains(QStringLiteral("\"ar\""));
    }));
    EXPECT_EQ(app.settings().state().language(), QStringLiteral("ar"));
    // The stored text is replaced behind the settings' back, while their state still says Arabic.
    // If choosing the current language were skipped as no change, the text would stay {} and the
    // wait below would fail.
    app.folder.setValue(QStringLiteral("app.settings"), QStringLiteral("{}"));
    menu.choose(QStringLiteral("ar"));
    EXPECT_TRUE(waitUntil([&] { return app.folder.value(QStringLiteral("app.settings")) != QStringLiteral("{}"); }));
    EXPECT_EQ(LanguageMenu::entries().size(), 3u);
}

}  // namespace
}  // namespace corvel::test
