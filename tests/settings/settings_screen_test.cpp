// The settings screen offscreen, in a window with its navigator over a first page, as the application shows it:
// the password gate, the tabs, live language, theme and scale, the permissions, the save failures, and the
// pages' own controls.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <qcoro/qcorofuture.h>
#include "../ui/shots.h"

#include "core/pin_cache.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "l10n/s_delegate.h"
#include "printing/document_service.h"
#include "settings_fixture.h"
#include "support/app/controller_checks.h"
#include "support/app/sale_till.h"
#include "support/qt_wait.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/wheel_guard.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/settings/appearance_tiles.h"
#include "ui/screens/settings/interface_tab_page.h"
#include "ui/screens/settings/preset_card.h"
#include "ui/screens/settings/segmented_choice.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_gate.h"
#include "ui/screens/settings/settings_page.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/screens/settings/settings_tabs.h"
#include "ui/screens/settings/template_editor_model.h"
#include "ui/screens/settings/template_editor_screen.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"
#include "ui/theme/theme_settings.h"

namespace corvel::test {
namespace {

using test::SaleTill;
using test::SaleTillOptions;

void applyLook(const AppSettings& settings, const QString& supportDir) {
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(ThemeSettings::inputs(settings, supportDir))));
    SDelegate::install(qApp, QLocale(settings.language()));
}

class SettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        nav->show(new Route(Route::Kind::Page, new QLabel(QStringLiteral("sale"))));
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        window.reset();
        app.settle();
        applyLook(AppSettings(), QString());
    }

    // What the root of the interface does with the settings: the look and the language follow them live.
    void followSettingsLikeTheRoot() {
        app.settings().listen(window.get(), [this](const AppSettings*, const AppSettings& next) {
            applyLook(next, app.services().supportPath());
        });
    }

    SettingsScreen* open(SettingsHooks hooks = {}) {
        auto* screen = new SettingsScreen(app.context(), std::move(hooks));
        nav->show(new Route(Route::Kind::Page, screen));
        QApplication::processEvents();
        return screen;
    }

    template <typename T>
    T* find(SettingsScreen* screen, const char* name) {
        T* found = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static QStringList tabTexts(SettingsScreen* screen) {
        QStringList texts;
        for (int i = 0; i < screen->tabBar()->count(); ++i) {
            texts.append(screen->tabBar()->tabText(i));
        }
        return texts;
    }

    void settleScreen() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }

    const AppSettings& settings() { return app.settings().state(); }

    TestApp app;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
};

TEST_F(SettingsScreenTest, ThePasswordGateTakesAWrongThenTheRightPasswordAndAsksAgainNextTime) {
    startSelling(
        app, settingsBoot({{"corvel_settings_password_hash", PinCache::hash(QStringLiteral("2468")).toStdString()}}));
    SettingsScreen* screen = open();
    ASSERT_TRUE(screen->showsGate());
    EXPECT_FALSE(screen->tabBar()->isVisibleTo(screen));
    EXPECT_TRUE(screen->passwordField()->hasFocus());
    EXPECT_EQ(screen->passwordField()->echoMode(), QLineEdit::Password);

    QTest::keyClicks(screen->passwordField(), QStringLiteral("1357"));
    EXPECT_EQ(screen->passwordField()->displayText(), QStringLiteral("••••"));
    QTest::keyClick(screen->passwordField(), Qt::Key_Return);
    EXPECT_FALSE(screen->unlockButton()->isEnabled());  // checking
    ASSERT_TRUE(waitUntil([&] { return !screen->gate().checking(); }));
    EXPECT_TRUE(screen->showsGate());
    EXPECT_EQ(screen->gateError()->text(), QStringLiteral("Mot de passe incorrect."));
    EXPECT_TRUE(screen->passwordField()->text().isEmpty());
    EXPECT_TRUE(screen->unlockButton()->isEnabled());
    saveShot(screen, QStringLiteral("settings_gate_wrong"));

    QTest::keyClicks(screen->passwordField(), QStringLiteral("2468"));
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->showsGate(); }));
    EXPECT_EQ(screen->shownTabs().size(), 9u);
    EXPECT_EQ(screen->passwordField(), nullptr);

    // Every opening asks again.
    nav->current()->cancel();
    SettingsScreen* again = open();
    EXPECT_TRUE(again->showsGate());
}

TEST_F(SettingsScreenTest, TheTabsFollowTheLoadedPointOfSale) {
    SettingsScreen* bare = open();
    EXPECT_FALSE(bare->showsGate());
    EXPECT_EQ(tabTexts(bare),
              (QStringList{"Connexion", "Point de vente", "Interface", "Écrans", "Base de données", "Sécurité"}));
    bare->selectTab(SettingsTab::database);
    EXPECT_NE(find<QLabel>(bare, "databasePath"), nullptr);
    nav->current()->cancel();

    // No password (absent, empty or false): open to everyone, nine tabs.
    startSelling(app, settingsBoot({{"corvel_settings_password_hash", false}}));
    SettingsScreen* screen = open();
    EXPECT_FALSE(screen->showsGate());
    EXPECT_EQ(screen->tabBar()->count(), 9);
    EXPECT_EQ(screen->tabBar()->currentIndex(), 0);

    // Logging out drops the point of sale: the open screen goes back to six tabs.
    runTask(app.controller().logout());
    settleScreen();
    EXPECT_EQ(screen->tabBar()->count(), 6);
}

// Icons are drawn, in the theme's colours: a page never stands a symbol character in for one (a font may lack it,
// and it would not follow light and dark), and a button without text has its icon.
TEST_F(SettingsScreenTest, EveryPageButtonShowsADrawnIconRatherThanASymbol) {
    startSelling(app, settingsBoot({{"corvel_settings_password_hash", false}}));
    SettingsScreen* screen = open();
    ASSERT_EQ(screen->tabBar()->count(), 9);
    for (const SettingsTabs::Info& info : SettingsTabs::all()) {
        screen->selectTab(info.tab);
        settleScreen();
        SCOPED_TRACE(info.labelKey);
        EXPECT_FALSE(screen->tabBar()->tabIcon(screen->tabBar()->currentIndex()).isNull());
        for (const QPushButton* button : screen->page(info.tab)->findChildren<QPushButton*>()) {
            const QString text = button->text().trimmed();
            if (text.isEmpty()) {
                EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
                continue;
            }
            const QChar::Category first = text.at(0).category();
            EXPECT_TRUE(first != QChar::Symbol_Other && first != QChar::Symbol_Math && !text.at(0).isSurrogate())
                << text.toStdString();
        }
    }
}

TEST_F(SettingsScreenTest, ArabicTurnsTheWindowRightToLeftLive) {
    followSettingsLikeTheRoot();
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::interface);
    auto* language = find<QComboBox>(screen, "language");
    ASSERT_EQ(language->itemText(1), QStringLiteral("العربية"));
    language->setCurrentIndex(1);
    emit language->activated(1);
    settleScreen();

    EXPECT_EQ(settings().language(), QStringLiteral("ar"));
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(screen->tabBar()->tabText(0), S(QStringLiteral("ar")).t(QStringLiteral("settings.tab_connection")));
    // Still on the interface page, rebuilt in Arabic.
    EXPECT_EQ(screen->tabBar()->currentIndex(), 2);
    EXPECT_EQ(find<QComboBox>(screen, "language")->currentText(), QStringLiteral("العربية"));
    saveShot(screen, QStringLiteral("settings_interface_ar"));
}

TEST_F(SettingsScreenTest, ThemeAndScaleChangesRepolishEveryOpenRoute) {
    followSettingsLikeTheRoot();
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::interface);
    auto confirm = confirmDialog(screen, QStringLiteral("Titre"), QStringLiteral("Message"));
    QApplication::processEvents();
    auto* dialogButton = nav->current()->content()->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    ASSERT_NE(dialogButton, nullptr);
    auto* pageSwitch = find<ToggleSwitch>(screen, "darkMode");
    const QLabel* pageLabel = screen->page(SettingsTab::interface)->findChild<SettingRow*>()->findChild<QLabel*>();
    const QLabel* dialogLabel = nav->current()->content()->findChild<QLabel*>(QStringLiteral("dialogMessage"));
    const int buttonHeight = dialogButton->sizeHint().height();
    const int switchHeight = pageSwitch->sizeHint().height();

    // The switch under the dialog is driven directly: the dialog keeps the input.
    pageSwitch->toggle();
    settleScreen();
    ASSERT_TRUE(settings().darkMode());
    const QColor onSurface = Theme::of(window.get()).scheme.onSurface;
    EXPECT_TRUE(Theme::of(window.get()).scheme.dark);
    EXPECT_EQ(pageLabel->palette().color(QPalette::WindowText), onSurface);
    EXPECT_EQ(dialogLabel->palette().color(QPalette::WindowText), onSurface);

    runTask(app.settings().update(settings().copyWith({.uiScale = 1.5})));
    settleScreen();
    EXPECT_NEAR(dialogButton->sizeHint().height(), buttonHeight * 1.5, 2);
    // The page was rebuilt at the new scale: its switches too.
    EXPECT_NEAR(find<ToggleSwitch>(screen, "darkMode")->sizeHint().height(), switchHeight * 1.5, 2);
    nav->dismissTop();
    EXPECT_FALSE(runTask(std::move(confirm)));
}

// A zoom chosen halfway down the page leaves the cashier there, on the page made again at the new scale; a new
// theme keeps the page and redraws the back arrow in its colours.
TEST_F(SettingsScreenTest, ZoomKeepsThePlaceAndThemeRedrawsTheBackArrow) {
    followSettingsLikeTheRoot();
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::interface);
    settleScreen();
    QScrollBar* bar = screen->page(SettingsTab::interface)->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const double before = double(bar->value()) / (bar->maximum() + bar->pageStep());
    runTask(app.settings().update(settings().copyWith({.uiScale = 1.2})));
    const auto place = [&] {
        const QScrollBar* now = screen->page(SettingsTab::interface)->verticalScrollBar();
        return double(now->value()) / (now->maximum() + now->pageStep());
    };
    CORVEL_WAIT_TRUE(screen->page(SettingsTab::interface)->verticalScrollBar() != bar &&
                     std::abs(place() - before) < 0.05);

    auto* back = screen->findChild<QPushButton*>(QStringLiteral("back"));
    const QImage light = back->icon().pixmap(24).toImage();
    runTask(app.settings().update(settings().copyWith({.darkMode = true})));
    settleScreen();
    CORVEL_WAIT_TRUE(back->icon().pixmap(24).toImage() != light);
}

// Stepped by its arrow keys, the zoom slider keeps the keyboard through the page made again at each new zoom: the
// next arrow steps the zoom again. The focus fell to the tab bar, and the next arrow switched the tab.
TEST_F(SettingsScreenTest, TheZoomSliderKeepsTheKeyboardAcrossEachStep) {
    followSettingsLikeTheRoot();
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::interface);
    settleScreen();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto slider = [&] {
        return screen->page(SettingsTab::interface)->findChild<QSlider*>(QStringLiteral("zoom"));
    };
    QSlider* zoom = slider();
    ASSERT_NE(zoom, nullptr);
    zoom->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), zoom);
    const int tab = screen->tabBar()->currentIndex();
    double scale = settings().uiScale();
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Right);
        CORVEL_WAIT_TRUE(settings().uiScale() > scale && slider() != nullptr && slider() != zoom &&
                         QApplication::focusWidget() != focused);
        settleScreen();
        scale = settings().uiScale();
        zoom = slider();
        EXPECT_EQ(QApplication::focusWidget(), zoom)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        EXPECT_EQ(screen->tabBar()->currentIndex(), tab);
    }
}

// Full screen counts as done once the window covers its screen, not once it is asked: a window the window manager
// does not act on (here, one not on screen) is refused, and its asked state put back. The asked state was read as
// the answer, so a refused request was saved.
TEST_F(SettingsScreenTest, FullScreenIsDoneOnlyOnceTheWindowCoversItsScreen) {
    QWidget unmapped;
    unmapped.resize(400, 300);
    EXPECT_FALSE(runTask(InterfaceTabPage::windowFullScreen(&unmapped, true)));
    EXPECT_FALSE(unmapped.isFullScreen());

    QWidget shown;
    shown.resize(400, 300);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    EXPECT_FALSE(InterfaceTabPage::coversScreen(shown));
    EXPECT_TRUE(runTask(InterfaceTabPage::windowFullScreen(&shown, true)));
    EXPECT_TRUE(InterfaceTabPage::coversScreen(shown));
    EXPECT_TRUE(runTask(InterfaceTabPage::windowFullScreen(&shown, false)));
    EXPECT_FALSE(shown.isFullScreen());
}

TEST_F(SettingsScreenTest, APermissionChangedOnTheTabGovernsTheNextCheckAtOnce) {
    Json boot = settingsBoot();
    boot["user"]["is_pos_manager"] = false;  // a basic user
    startSelling(app, boot);
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::permissions);
    // What the permission guard asks at each check: the current table for the current role.
    const auto allowedNow = [this](Perm perm) {
        return settings().permissions().allows(perm, app.controller().state().isManager());
    };

    // The default table: the basic defaults, every advanced switch on, manager validation on; no label printing.
    for (const Perm perm : PermInfo::all()) {
        const QString key = QString::fromLatin1(PermInfo::key(perm).data(), qsizetype(PermInfo::key(perm).size()));
        auto* basic = screen->findChild<ToggleSwitch*>(QStringLiteral("basic_") + key);
        auto* advanced = screen->findChild<ToggleSwitch*>(QStringLiteral("advanced_") + key);
        if (perm == Perm::printLabels) {
            EXPECT_EQ(basic, nullptr);
            continue;
        }
        ASSERT_NE(basic, nullptr) << key.toStdString();
        EXPECT_EQ(basic->isChecked(), PermInfo::basicDefault(perm)) << key.toStdString();
        EXPECT_TRUE(advanced->isChecked()) << key.toStdString();
    }
    EXPECT_TRUE(find<ToggleSwitch>(screen, "managerValidation")->isChecked());
    EXPECT_EQ(find<QLabel>(screen, "currentUser")->text().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Utilisateur actuel : Administrateur — De base"));

    ASSERT_FALSE(allowedNow(Perm::price));
    QTest::mouseClick(find<ToggleSwitch>(screen, "basic_price"), Qt::LeftButton);
    EXPECT_TRUE(allowedNow(Perm::price));  // published before the write ends
    QTest::mouseClick(find<ToggleSwitch>(screen, "advanced_discount"), Qt::LeftButton);
    QTest::mouseClick(find<ToggleSwitch>(screen, "basic_remove_line"), Qt::LeftButton);
    QTest::mouseClick(find<ToggleSwitch>(screen, "basic_remove_line"), Qt::LeftButton);  // back to its default
    QTest::mouseClick(find<ToggleSwitch>(screen, "managerValidation"), Qt::LeftButton);
    EXPECT_EQ(settings().permissions().toJson(), (Json{{"basic", {{"price", true}, {"remove_line", true}}},
                                                       {"advanced", {{"discount", false}}},
                                                       {"manager_validation", false}}));
    settleScreen();
    EXPECT_TRUE(find<ToggleSwitch>(screen, "basic_price")->isChecked());

    QTest::mouseClick(find<QPushButton>(screen, "permissionsReset"), Qt::LeftButton);
    EXPECT_EQ(settings().permissions().toJson(),
              (Json{{"basic", Json::object()}, {"advanced", Json::object()}, {"manager_validation", false}}));
    EXPECT_FALSE(allowedNow(Perm::price));
    waitUntil([this] {
        const auto text = app.folder.value(QStringLiteral("app.settings"));
        return text && Json::parse(text->toStdString()).at("permissions").at("basic").empty();
    });
}

TEST_F(SettingsScreenTest, AFailedWriteIsShownAndTheChangeStaysInForce) {
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::pos);
    settleScreen();
    app.folder.store().database().query("PRAGMA query_only = 1").waitForFinished();
    auto* merge = screen->page(SettingsTab::pos)->findChildren<ToggleSwitch*>().value(0);
    ASSERT_NE(merge, nullptr);
    const bool before = merge->isChecked();
    QTest::mouseClick(merge, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return nav->toasts().isShowing(); }));
    EXPECT_EQ(nav->toasts().kind(), ToastKind::Error);
    EXPECT_TRUE(nav->toasts().text().startsWith(QStringLiteral("Réglage non enregistré sur ce poste : ")));
    EXPECT_NE(merge->isChecked(), before);
    app.folder.store().database().query("PRAGMA query_only = 0").waitForFinished();
}

// A printer plugged in or added in the system's settings while the till runs is offered once its page is shown again,
// without a restart: the printing page's document printers and the labels page's printer, where a stored printer
// that is not listed shows as not connected.
TEST_F(SettingsScreenTest, APrinterAddedWhileTheTillRunsIsOfferedWhenItsPageIsShownAgain) {
    startSelling(app, settingsBoot({{"corvel_settings_password_hash", false}}));
    app.printerBackend.printers = {{QStringLiteral("corvel-pdf"), true, true}};
    // The labels go to a printer that is not plugged in: the labels page shows it so, not as the default printer.
    LabelSettings labels = settings().labels();
    labels.printer = QStringLiteral("Brother-QL-800");
    runTask(app.settings().update(settings().copyWith({.labels = labels})));
    SettingsScreen* screen = open();
    const auto offers = [screen](const char* combo, const QString& printer) {
        auto* box = screen->findChild<QComboBox*>(QString::fromLatin1(combo));
        return box && box->findData(printer) >= 0;
    };
    const std::vector<std::pair<SettingsTab, const char*>> pages{{SettingsTab::printing, "printer_thermal"},
                                                                 {SettingsTab::labels, "labelPrinter"}};
    for (const auto& [tab, name] : pages) {
        const char* combo = name;
        screen->selectTab(tab);
        ASSERT_TRUE(waitUntil([&] { return offers(combo, QStringLiteral("corvel-pdf")); })) << combo;
    }
    EXPECT_EQ(find<QComboBox>(screen, "labelPrinter")->currentText(), QStringLiteral("Brother-QL-800 (hors ligne)"));

    app.printerBackend.printers.append({QStringLiteral("corvel-raw"), false, true});
    for (const auto& [tab, name] : pages) {
        const char* combo = name;
        screen->selectTab(SettingsTab::pos);
        screen->selectTab(tab);
        EXPECT_TRUE(waitUntil([&] { return offers(combo, QStringLiteral("corvel-raw")); })) << combo;
    }
}

TEST_F(SettingsScreenTest, PointOfSalePageFollowsTheConnectionAndKeepsWhatIsTyped) {
    startSelling(app, settingsBoot());
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::pos);
    auto* change = find<QPushButton>(screen, "syncNow");
    EXPECT_TRUE(change->isEnabled());
    app.controller()._setOnline(false);
    settleScreen();
    EXPECT_FALSE(find<QPushButton>(screen, "syncNow")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(screen, "fullSync")->isEnabled());

    auto* name = find<QLineEdit>(screen, "terminalName");
    QTest::keyClicks(name, QStringLiteral("  CAISSE-2 "));
    settleScreen();
    EXPECT_EQ(settings().terminalName(), QStringLiteral("CAISSE-2"));
    EXPECT_EQ(find<QLineEdit>(screen, "terminalName")->text(), QStringLiteral("  CAISSE-2 "));

    // Sale orders off: their options are greyed and keep their values.
    EXPECT_FALSE(find<QComboBox>(screen, "saleOrderMode")->isEnabled());
    runTask(app.settings().update(settings().copyWith({.saleOrders = true})));
    settleScreen();
    EXPECT_TRUE(find<QComboBox>(screen, "saleOrderMode")->isEnabled());
    EXPECT_TRUE(find<ToggleSwitch>(screen, "saleOrderPrint")->isEnabled());
}

TEST_F(SettingsScreenTest, SoundTestPlaysBothSoundsEvenWhenTheyAreOff) {
    runTask(app.settings().update(settings().copyWith({.scanSounds = false})));
    std::vector<bool> played;
    SettingsHooks hooks;
    hooks.playScanSound = [&played](bool success) { played.push_back(success); };
    SettingsScreen* screen = open(hooks);
    screen->selectTab(SettingsTab::pos);
    QTest::mouseClick(find<QPushButton>(screen, "soundTest"), Qt::LeftButton);
    EXPECT_EQ(played, std::vector<bool>{true});
    QTest::qWait(300);
    EXPECT_EQ(played, std::vector<bool>{true});
    ASSERT_TRUE(waitUntil([&played] { return played.size() == 2; }));
    EXPECT_EQ(played, (std::vector<bool>{true, false}));
}

TEST_F(SettingsScreenTest, ChangingThePointOfSaleClosesThePagesAndAFailureIsShown) {
    runTask(app.settings().update(settings().copyWith({.autoSyncMinutes = 5})));
    startSelling(app, settingsBoot());
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::pos);
    app.module->clear("list_configs");
    app.module->fail("list_configs", AppException(QStringLiteral("CORVEL:FORBIDDEN"), QString(), false));
    QTest::mouseClick(find<QPushButton>(screen, "changePointOfSale"), Qt::LeftButton);
    EXPECT_EQ(nav->depth(), 1);
    ASSERT_TRUE(waitUntil([this] { return nav->toasts().isShowing(); }));
    EXPECT_EQ(nav->toasts().kind(), ToastKind::Error);
    EXPECT_EQ(app.controller().state().phase(), AppPhase::pos);
    EXPECT_TRUE(app.controller().autoSyncActive());

    app.module->clear("list_configs");
    app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1"), configJson(2, "Caisse 2")}));
    screen = open();
    screen->selectTab(SettingsTab::pos);
    QTest::mouseClick(find<QPushButton>(screen, "changePointOfSale"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return app.controller().state().phase() == AppPhase::selectConfig; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(app.controller().autoSyncActive());
}

TEST_F(SettingsScreenTest, ZoomAndPresetsWriteTheirValues) {
    runTask(app.settings().update(settings().copyWith({.uiScale = 0.65})));
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::interface);
    auto* zoom = find<QSlider>(screen, "zoom");
    EXPECT_EQ(zoom->value(), 7);
    zoom->setValue(12);
    EXPECT_DOUBLE_EQ(settings().uiScale(), 1.2);
    settleScreen();
    QTest::mouseClick(find<QPushButton>(screen, "zoomReset"), Qt::LeftButton);
    EXPECT_EQ(settings().uiScale(), 1.0);
    settleScreen();

    auto* night = find<PresetCard>(screen, "preset_night");
    QTest::mouseClick(night, Qt::LeftButton);
    EXPECT_EQ(settings().primaryColor(), 0xFF818CF8LL);
    EXPECT_TRUE(settings().darkMode());
    settleScreen();
    int marked = 0;
    for (auto* card : screen->findChildren<PresetCard*>()) {
        marked += card->isSelected() ? 1 : 0;
    }
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(find<PresetCard>(screen, "preset_night")->isSelected());
}

TEST_F(SettingsScreenTest, LogoutAsksFirstThenClosesThePagesAndReturnsToTheConnection) {
    startSelling(app, settingsBoot());
    SettingsScreen* screen = open();
    screen->selectTab(SettingsTab::security);
    QTest::mouseClick(find<QPushButton>(screen, "logout"), Qt::LeftButton);
    QApplication::processEvents();
    auto* cancel = nav->current()->content()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(app.controller().state().phase(), AppPhase::pos);

    QTest::mouseClick(find<QPushButton>(screen, "logout"), Qt::LeftButton);
    QApplication::processEvents();
    QTest::mouseClick(nav->current()->content()->findChild<QPushButton*>(QStringLiteral("confirmButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return app.controller().state().phase() == AppPhase::connect; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(app.controller().state().serverUrl(), QString::fromLatin1(TestApp::url));
    EXPECT_FALSE(app.controller().state().boot());
}

// The database page's restore, clicked through: the confirmation says the backup is another workstation's before
// anything is staged, the restart question follows, and "Quitter maintenant" ends the process. Its texts are made
// before each wait: a text shared with the text table that a wait destroyed twice was freed under it (the sanitized
// build tells; the plain one crashed at exit now and then).
TEST_F(SettingsScreenTest, TheDatabasePageTellsAnotherWorkstationsBackupThenStagesItAndQuits) {
    startSelling(app, settingsBoot());
    QTemporaryDir documents;
    const QString folder = QDir(documents.path()).filePath(QStringLiteral("Corvel POS/Sauvegardes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString backup = QDir(folder).filePath(QStringLiteral("corvel_pos_2026-03-07_09-05.db"));
    runTask([](SqliteStore* store, QString target) -> QCoro::Task<void> { co_await store->backupTo(target); }(
                                                       &app.folder.store(), backup));
    {
        SqliteConnection file(backup.toStdString(), SqliteConnection::Mode::readWrite);
        file.execute("INSERT OR REPLACE INTO kv VALUES ('workstation.id', 'b2b2b2b2-0000-4000-8000-000000000002')");
    }
    bool quit = false;
    SettingsHooks hooks;
    hooks.documentsDir = documents.path();
    hooks.quit = [&quit] { quit = true; };
    SettingsScreen* screen = open(std::move(hooks));
    screen->selectTab(SettingsTab::database);
    QPushButton* restore = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (restore = screen->findChild<QPushButton*>(QStringLiteral("restoreButton"))); }));
    QTest::mouseClick(restore, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return nav->current()->kind() == Route::Kind::Dialog; }));
    QStringList shown;
    for (const QLabel* label : nav->current()->content()->findChildren<QLabel*>()) {
        shown << label->text();
    }
    EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(S().t(QStringLiteral("db.restore_other"))))
        << shown.join(QLatin1Char('\n')).toStdString();
    QTest::mouseClick(nav->current()->content()->findChild<QPushButton*>(QStringLiteral("confirmButton")),
                      Qt::LeftButton);
    const QString quitNow = S().t(QStringLiteral("db.quit_now"));
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        confirm = nav->current()->kind() == Route::Kind::Dialog
                      ? nav->current()->content()->findChild<QPushButton*>(QStringLiteral("confirmButton"))
                      : nullptr;
        return confirm && confirm->text() == quitNow;
    }));
    EXPECT_TRUE(QFile::exists(app.folder.store().path() + QStringLiteral(".restore"))) << "staged";
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return quit; }));
    EXPECT_EQ(S().t(QStringLiteral("db.quit_now")), quitNow) << "the text table's text is whole";
}

// The database page's wipe clicked through: its question answered with the word, on an open page.
QLabel* askWipe(Navigator* nav, SettingsScreen* screen) {
    QPushButton* wipe = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        wipe = screen->findChild<QPushButton*>(QStringLiteral("wipeButton"));
        return wipe && wipe->isEnabled();
    }));
    QTest::mouseClick(wipe, Qt::LeftButton);
    QLineEdit* word = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        word = nav->current()->kind() == Route::Kind::Dialog
                   ? nav->current()->content()->findChild<QLineEdit*>(QStringLiteral("wipeWord"))
                   : nullptr;
        return word != nullptr;
    }));
    if (word == nullptr) {
        return nullptr;
    }
    auto* warning = nav->current()->content()->findChild<QLabel*>(QStringLiteral("wipeWarning"));
    QTest::keyClicks(word, S().t(QStringLiteral("db.wipe_word")));
    QTest::mouseClick(nav->current()->content()->findChild<QPushButton*>(QStringLiteral("confirmButton")),
                      Qt::LeftButton);
    return warning;
}

// The restart's question after a staged wipe or restore, once it is asked: its "Annuler".
QPushButton* restartQuestionsCancel(Navigator* nav) {
    QPushButton* cancel = nullptr;
    waitUntil([&] {
        QPushButton* confirm = nav->current()->kind() == Route::Kind::Dialog
                                   ? nav->current()->content()->findChild<QPushButton*>(QStringLiteral("confirmButton"))
                                   : nullptr;
        cancel = confirm && confirm->text() == S().t(QStringLiteral("db.quit_now"))
                     ? nav->current()->content()->findChild<QPushButton*>(QStringLiteral("cancelButton"))
                     : nullptr;
        return cancel != nullptr;
    });
    return cancel;
}

// The wipe clicked through: the word typed, the backup taken and the wipe staged, "Annuler" to the restart's
// question, then the settings left, which deletes the page. The page's guard, copied into a lambda made inside the
// wait's own expression, was destroyed twice by this compiler: the page's shared count was freed while the page
// lived, and leaving the settings aborted the program ("shared QObject was deleted directly", a heap error under the
// sanitizers).
TEST_F(SettingsScreenTest, AWipeStagedWithItsRestartPutOffLeavesTheSettingsWhole) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { warnings << message; });
    startSelling(app, settingsBoot());
    QTemporaryDir documents;
    bool quit = false;
    SettingsHooks hooks;
    hooks.documentsDir = documents.path();
    hooks.quit = [&quit] { quit = true; };
    QPointer<SettingsScreen> screen = open(std::move(hooks));
    screen->selectTab(SettingsTab::database);
    askWipe(nav, screen);
    QPushButton* cancel = restartQuestionsCancel(nav);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(QFile::exists(app.folder.store().path() + QStringLiteral(".wipe"))) << "staged";
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return nav->current()->kind() == Route::Kind::Page; }));
    settleScreen();
    nav->current()->cancel();
    ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    settleScreen();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(quit);
    EXPECT_FALSE(warnings.join(QLatin1Char('\n')).contains(QStringLiteral("shared QObject")))
        << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFile::exists(app.folder.store().path() + QStringLiteral(".wipe"))) << "still staged";
}

// A wipe with a sale the server does not hold: its question says the sale is sent first and nothing is wiped if it
// cannot be. The server away, the wipe is refused with the count and nothing is staged; the server back, the sale is
// sent by the wipe itself, then the wipe is staged.
TEST_F(SettingsScreenTest, TheWipeSendsTheUnsentSalesFirstAndIsRefusedWhileOneIsLeft) {
    startSelling(app, settingsBoot());
    PendingOrder order;
    order.uuid = QStringLiteral("sold-offline");
    order.payload = Json{{"uuid", "sold-offline"}};
    order.configId = 1;
    order.sessionId = 7;
    order.createdAt = app.clock.nowUtc();
    app.folder.store().saveOrder(order).waitForFinished();
    app.module->fail("submit_order", unreachableError());
    app.module->answer("log_deleted_lines", Json::array());
    QTemporaryDir documents;
    SettingsHooks hooks;
    hooks.documentsDir = documents.path();
    SettingsScreen* screen = open(std::move(hooks));
    screen->selectTab(SettingsTab::database);
    ASSERT_TRUE(waitUntil([&] {
        const auto* line = screen->findChild<QLabel*>(QStringLiteral("unsentLine"));
        return line && line->isVisibleTo(screen);
    }));

    ASSERT_EQ(app.module->count("submit_order"), 0);
    const QLabel* warning = askWipe(nav, screen);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), S().t(QStringLiteral("db.wipe_unsynced"), {{QStringLiteral("n"), 1}}));
    const QString refused = S().t(QStringLiteral("db.wipe_refused_unsent"), {{QStringLiteral("n"), 1}});
    ASSERT_TRUE(waitUntil([&] { return nav->toasts().isShowing() && nav->toasts().text() == refused; }))
        << nav->toasts().text().toStdString();
    EXPECT_EQ(nav->toasts().kind(), ToastKind::Error);
    EXPECT_FALSE(QFile::exists(app.folder.store().path() + QStringLiteral(".wipe")));
    EXPECT_GE(app.module->count("submit_order"), 1) << "sent first";

    app.module->clear("submit_order");
    app.module->answer("submit_order", Json{{"status", "created"}, {"order", {{"id", 1}}}});
    app.module->clear("get_server_info");
    app.module->answer("get_server_info", Json::object());
    runTask(app.controller().beat());
    settleStarted(app.controller());
    ASSERT_TRUE(app.controller().state().online());
    askWipe(nav, screen);
    ASSERT_NE(restartQuestionsCancel(nav), nullptr);
    EXPECT_TRUE(QFile::exists(app.folder.store().path() + QStringLiteral(".wipe")));
    EXPECT_EQ(app.folder.store().countUnsyncedEverywhere().result(), 0) << "sent before the wipe was staged";
    QTest::mouseClick(restartQuestionsCancel(nav), Qt::LeftButton);
}

// The real sale screen of a basic cashier with the settings pushed over it, as the main menu does.
// Scrolling a page of settings with the wheel moves the page, never a value that passes under the pointer; a
// control the user focused takes the wheel. Every page of the screen and the template editor, as the window
// serves them.
TEST_F(SettingsScreenTest, TheWheelScrollsEveryPageAndChangesAControlOnlyOnceItIsFocused) {
    WheelGuard guard;
    startSelling(app, settingsBoot());
    SettingsScreen* screen = open();
    struct Control {
        QWidget* widget;
        std::function<int()> value;
    };
    const auto controlsOf = [](QWidget* root) {
        std::vector<Control> controls;
        for (QAbstractSlider* slider : root->findChildren<QAbstractSlider*>()) {
            if (!qobject_cast<QScrollBar*>(slider)) {
                controls.push_back({slider, [slider] { return slider->value(); }});
            }
        }
        for (QSpinBox* spin : root->findChildren<QSpinBox*>()) {
            controls.push_back({spin, [spin] { return spin->value(); }});
        }
        for (QDoubleSpinBox* spin : root->findChildren<QDoubleSpinBox*>()) {
            controls.push_back({spin, [spin] { return int(spin->value() * 1000); }});
        }
        for (QComboBox* combo : root->findChildren<QComboBox*>()) {
            controls.push_back({combo, [combo] { return combo->currentIndex(); }});
        }
        return controls;
    };
    const auto wheel = [](QWidget* target, int notches) {
        const QPointF at = QPointF(target->rect().center());
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    };
    int walked = 0;
    bool scrolled = false;
    const auto walk = [&](QWidget* root, const std::string& where) {
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        for (const Control& control : controlsOf(root)) {
            if (!control.widget->isVisible() || !control.widget->isEnabled()) {
                continue;
            }
            auto* page = qobject_cast<QAbstractScrollArea*>(control.widget->parentWidget());
            for (QWidget* w = control.widget->parentWidget(); w && !page; w = w->parentWidget()) {
                page = qobject_cast<QAbstractScrollArea*>(w);
            }
            if (page == nullptr) {
                continue;
            }
            ++walked;
            const int before = control.value();
            const int pageBefore = page->verticalScrollBar()->value();
            for (const int notches : {-1, 1, -1}) {
                wheel(control.widget, notches);
            }
            EXPECT_EQ(control.value(), before) << where << " " << control.widget->objectName().toStdString() << " "
                                               << control.widget->metaObject()->className();
            scrolled = scrolled || page->verticalScrollBar()->value() != pageBefore;
        }
    };
    for (const SettingsTab tab : std::vector<SettingsTab>(screen->shownTabs())) {
        screen->selectTab(tab);
        settleScreen();
        ASSERT_NE(screen->page(tab), nullptr);
        walk(screen->page(tab), SettingsTabs::info(tab).labelKey);
    }
    auto* editor = new TemplateEditorScreen(app.context(), QStringLiteral("thermal"));
    nav->show(new Route(Route::Kind::Page, editor));
    settleScreen();
    walk(editor, "template editor");
    EXPECT_GT(walked, 5) << "the pages hold sliders, spin boxes and drop-downs";
    EXPECT_TRUE(scrolled) << "the wheel scrolled the pages instead";

    // Focused, the control takes the wheel (the editor builds its controls again once its template is read).
    QSlider* width = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        width = editor->findChild<QSlider*>(QStringLiteral("slider_print.paper_width"));
        return width != nullptr && width->isVisible();
    }));
    width->setFocus();
    ASSERT_TRUE(width->hasFocus());
    const int before = width->value();
    wheel(width, -1);
    EXPECT_NE(width->value(), before);
}

// The smallest till at the largest zoom, by touch: the screens below must fit 1024x600 without cutting a text or
// a key, scrolling or folding where the room is short.
class SmallTillSettingsTest : public SettingsScreenTest {
protected:
    void SetUp() override {
        SettingsScreenTest::SetUp();
        followSettingsLikeTheRoot();
        runTask(app.settings().update(settings().copyWith({.uiScale = 1.6, .touchMode = true})));
        window->resize(1024, 600);
        settleScreen();
    }

    // Every word-wrapped label shown under root has the height its lines take.
    static void expectWrappedTextsWhole(QWidget* root) {
        for (const QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisible() && label->wordWrap() && !label->text().isEmpty()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
        }
    }

    // The key lies whole across the viewport of area (scrolled into it first), as wide as its text asks.
    static void expectReachable(QAbstractScrollArea* area, QWidget* key) {
        if (auto* scroll = qobject_cast<QScrollArea*>(area)) {
            scroll->ensureWidgetVisible(key, 0, 0);
        }
        const QRect at(key->mapTo(area->viewport(), QPoint(0, 0)), key->size());
        EXPECT_TRUE(area->viewport()->rect().contains(at)) << key->objectName().toStdString();
        EXPECT_GE(key->width(), key->sizeHint().width()) << key->objectName().toStdString();
    }
};

// The gate's texts, the error the password left and the unlock key do not fit 600 pixels at this zoom: the gate
// scrolls to each of them whole, and the key it scrolls to opens the settings.
TEST_F(SmallTillSettingsTest, ThePasswordGateScrollsToItsWholeTextsAndItsKey) {
    startSelling(
        app, settingsBoot({{"corvel_settings_password_hash", PinCache::hash(QStringLiteral("2468")).toStdString()}}));
    SettingsScreen* screen = open();
    ASSERT_TRUE(screen->showsGate());
    QTest::keyClicks(screen->passwordField(), QStringLiteral("1357"));
    QTest::keyClick(screen->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->gate().checking(); }));
    settleScreen();
    EXPECT_TRUE(screen->gateError()->isVisible());
    auto* gate = find<QScrollArea>(screen, "settingsGate");
    ASSERT_NE(gate, nullptr);
    EXPECT_GT(gate->verticalScrollBar()->maximum(), 0) << "the gate fits: this test no longer shows the scroll";
    expectWrappedTextsWhole(gate);
    expectReachable(gate, screen->gateError());
    QTest::keyClicks(screen->passwordField(), QStringLiteral("2468"));
    expectReachable(gate, screen->unlockButton());
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->showsGate(); }));
}

// The database page's counts and keys go on to new lines rather than past the page's edge (Restore sat wholly
// beyond it): every key lies whole inside the page, and Refresh lists a backup made since the page opened.
TEST_F(SmallTillSettingsTest, TheDatabasePageKeepsEveryKeyInsideThePage) {
    startSelling(app, settingsBoot());
    QTemporaryDir documents;
    const QString folder = QDir(documents.path()).filePath(QStringLiteral("Corvel POS/Sauvegardes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString first = QDir(folder).filePath(QStringLiteral("corvel_pos_2026-03-07_09-05.db"));
    runTask([](SqliteStore* store, QString target) -> QCoro::Task<void> { co_await store->backupTo(target); }(
                                                       &app.folder.store(), first));
    SettingsHooks hooks;
    hooks.documentsDir = documents.path();
    SettingsScreen* screen = open(std::move(hooks));
    screen->selectTab(SettingsTab::database);
    ASSERT_TRUE(
        waitUntil([&] { return screen->findChildren<QPushButton*>(QStringLiteral("restoreButton")).size() == 1; }));
    settleScreen();
    SettingsPage* page = screen->page(SettingsTab::database);
    EXPECT_LE(page->widget()->width(), page->viewport()->width()) << "the page is wider than its window";
    expectWrappedTextsWhole(page);
    int keys = 0;
    for (QPushButton* key : page->findChildren<QPushButton*>()) {
        if (key->isVisible()) {
            ++keys;
            expectReachable(page, key);
        }
    }
    EXPECT_GE(keys, 5);

    ASSERT_TRUE(QFile::copy(first, QDir(folder).filePath(QStringLiteral("corvel_pos_2026-03-08_18-30.db"))));
    auto* refresh = find<QPushButton>(screen, "refreshBackups");
    ASSERT_NE(refresh, nullptr);
    expectReachable(page, refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_TRUE(
        waitUntil([&] { return screen->findChildren<QPushButton*>(QStringLiteral("restoreButton")).size() == 2; }));
}

// The layout editor cannot hold its form and its preview side by side at this zoom: a choice under its bar shows
// one of them over the whole width, the preview's page drawn to fit it, and Save and Default values stay whole in
// the bar. A wider window shows both again.
TEST_F(SmallTillSettingsTest, TheLayoutEditorShowsItsFormOrItsPreviewAndKeepsItsKeys) {
    startSelling(app, settingsBoot());
    auto* editor = new TemplateEditorScreen(app.context(), QStringLiteral("thermal"), nav);
    nav->show(new Route(Route::Kind::Page, editor));
    ASSERT_TRUE(waitUntil([&] { return !editor->previewBytes().isEmpty(); }));
    settleScreen();
    auto* panes = editor->findChild<SegmentedChoice*>(QStringLiteral("editorPanes"));
    auto* form = editor->findChild<QScrollArea*>(QStringLiteral("editorFormPane"));
    auto* preview = editor->findChild<QScrollArea*>(QStringLiteral("preview"));
    ASSERT_TRUE(panes && form && preview);
    EXPECT_FALSE(editor->showsBothPanes());
    EXPECT_TRUE(panes->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(preview->isVisible());
    EXPECT_GE(form->width(), editor->width() * 9 / 10) << "the form takes the whole width";
    for (const char* name : {"saveButton", "resetButton"}) {
        auto* key = editor->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->isVisible()) << name;
        EXPECT_GE(key->width(), key->sizeHint().width()) << name;
        EXPECT_TRUE(editor->rect().contains(QRect(key->mapTo(editor, QPoint(0, 0)), key->size()))) << name;
    }
    expectWrappedTextsWhole(editor);

    QTest::mouseClick(panes->button(1), Qt::LeftButton);
    settleScreen();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(form->isVisible());
    auto* shownPage = preview->findChild<QLabel*>(QStringLiteral("previewPage"));
    ASSERT_NE(shownPage, nullptr);
    EXPECT_LE(shownPage->width(), preview->viewport()->width()) << "the page fits its pane";

    // A change made on the form, and saved from the bar of the narrow editor, is stored.
    QTest::mouseClick(panes->button(0), Qt::LeftButton);
    settleScreen();
    EXPECT_TRUE(form->isVisible());
    auto* width = editor->findChild<QSlider*>(QStringLiteral("slider_print.paper_width"));
    ASSERT_NE(width, nullptr);
    width->setValue(TemplateEditorModel::Slider{40, 112, 72}.stepOf(58));
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    DocumentService docs(app.services().store(), app.services().printerService());
    EXPECT_TRUE(waitUntil([&] { return runTask(docs.templateFor(1, QStringLiteral("thermal"))).paperWidthMm == 58; }));

    window->resize(1366, 768);
    settleScreen();
    EXPECT_TRUE(editor->showsBothPanes());
    EXPECT_FALSE(panes->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(preview->isVisible());
}

TEST(SettingsOverTheSaleScreen, APermissionTurnedOffOnTheTabRefusesTheCashierAtOnce) {
    SaleTillOptions options;
    options.changeBoot = [](Json& boot) { boot["user"]["is_pos_manager"] = false; };
    // Without manager validation a refused action is a warning at once rather than a request for a manager's PIN.
    options.settings = AppSettings().copyWith({.permissions = PermissionTable().withValidation(false)});
    SaleTill till(options);
    till.start();
    ASSERT_TRUE(till.app.controller().state().canSell());
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(window.get());
    layout->addWidget(nav);
    auto* sale = new PosScreen(till.app.context());
    nav->show(new Route(Route::Kind::Page, sale));
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    // The offline start is told first; the refusal's own toast is read below.
    nav->toasts().hide();
    const auto pressDelete = [&window] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &release);
        QApplication::processEvents();
    };
    const auto switchOnTab = [&](bool expectedBefore) {
        auto* settings = new SettingsScreen(till.app.context());
        nav->show(new Route(Route::Kind::Page, settings));
        settings->selectTab(SettingsTab::permissions);
        auto* removeLine = settings->findChild<ToggleSwitch*>(QStringLiteral("basic_remove_line"));
        ASSERT_NE(removeLine, nullptr);
        EXPECT_EQ(removeLine->isChecked(), expectedBefore);
        QTest::mouseClick(removeLine, Qt::LeftButton);
        QTest::mouseClick(settings->findChild<QPushButton*>(QStringLiteral("back")), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(nav->depth(), 1);
    };

    till.pos().addProduct(till.productById(2));
    till.pos().addProduct(till.productById(5));
    ASSERT_EQ(till.cart().lines.size(), 2u);
    switchOnTab(true);
    pressDelete();
    EXPECT_EQ(till.cart().lines.size(), 2u);
    EXPECT_TRUE(nav->toasts().isShowing());
    EXPECT_EQ(nav->toasts().kind(), ToastKind::Warning);
    nav->toasts().hide();

    switchOnTab(false);
    pressDelete();
    EXPECT_EQ(till.cart().lines.size(), 1u);
    window.reset();
    till.settle();
}

}  // namespace
}  // namespace corvel::test
