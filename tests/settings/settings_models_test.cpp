// The settings screen's decisions without widgets: the tabs, the password gate, the point-of-sale, interface,
// appearance, connection, security and permissions pages, and the one save routine.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/pin_cache.h"
#include "settings_fixture.h"
#include "ui/screens/settings/account_tabs_model.h"
#include "ui/screens/settings/appearance_model.h"
#include "ui/screens/settings/interface_tab_model.h"
#include "ui/screens/settings/permissions_model.h"
#include "ui/screens/settings/pos_tab_model.h"
#include "ui/screens/settings/settings_gate.h"
#include "ui/screens/settings/settings_tabs.h"
#include "ui/screens/settings/settings_writer.h"

namespace corvel::test {
namespace {

const S fr(QStringLiteral("fr"));
const S en(QStringLiteral("en"));

// Keeps the labels in their order, so that one comparison checks the texts, their order and their
// number.
std::vector<QString> labelsOf(const std::vector<SettingChoice>& choices) {
    std::vector<QString> labels;
    for (const auto& choice : choices) {
        labels.push_back(choice.label);
    }
    return labels;
}

// The lists are compared whole, so the order of the tabs is checked too. Without a point of sale,
// printing, labels and permissions drop out and the other six keep their relative order.
TEST(SettingsTabsTest, NineTabsWithAPointOfSaleSixWithout) {
    using T = SettingsTab;
    EXPECT_EQ(SettingsTabs::shown(false),
              (std::vector<T>{T::connection, T::pos, T::interface, T::screens, T::database, T::security}));
    EXPECT_EQ(SettingsTabs::shown(true), (std::vector<T>{T::connection, T::pos, T::printing, T::labels, T::interface,
                                                         T::screens, T::database, T::permissions, T::security}));
}

TEST(SettingsGateTest, OnlyANonEmptyTextProtects) {
    const QString hash = PinCache::hash(QStringLiteral("1234"));
    // The hash counts only when it is a non-empty string: empty text, false and a number all read
    // as no password, so such a value leaves the settings open.
    const std::vector<std::pair<Json, QString>> cases = {{Json(), QString()},
                                                         {Json(""), QString()},
                                                         {Json(false), QString()},
                                                         {Json(42), QString()},
                                                         {Json(hash.toStdString()), hash}};
    for (const auto& [value, expected] : cases) {
        Json extra = Json::object();
        // The null row stands for a bootstrap without the key, so nothing is written for it.
        if (!value.is_null()) {
            extra["corvel_settings_password_hash"] = value;
        }
        EXPECT_EQ(SettingsGate::passwordHash(stateWith(settingsBoot(extra))), expected) << value.dump();
    }
    // A state that was given no bootstrap reads as unprotected too.
    EXPECT_EQ(SettingsGate::passwordHash(AppState()), QString());
}

TEST(SettingsGateTest, AWrongThenTheRightPasswordUnlocks) {
    // The password ends with a space on purpose: the same text without it must be refused below,
    // which shows that neither side is trimmed.
    const QString hash = PinCache::hash(QStringLiteral("s3cret "));
    SettingsGate gate;
    std::vector<bool> results;
    // Records the verdicts in order, so the final comparison also proves that one check gives
    // exactly one signal.
    QObject::connect(&gate, &SettingsGate::checked, [&](bool accepted) { results.push_back(accepted); });
    EXPECT_TRUE(gate.shows(hash));
    // An empty hash means no password is set, so there is no gate to show.
    EXPECT_FALSE(gate.shows(QString()));

    auto wrong = gate.check(QStringLiteral("s3cret"), hash);  // typed text is not trimmed
    // check starts its work when called, not when the task is waited for: checking is already true
    // here, before runTask. The screen relies on this to disable its unlock button at once.
    EXPECT_TRUE(gate.checking());
    runTask(std::move(wrong));
    EXPECT_FALSE(gate.checking());
    EXPECT_EQ(gate.errorKey(), QStringLiteral("settings.password_wrong"));
    EXPECT_TRUE(gate.shows(hash));

    runTask(gate.check(QString(), hash));  // an empty entry is checked too, and tries are unlimited
    runTask(gate.check(QStringLiteral("s3cret "), hash));
    EXPECT_EQ(results, (std::vector<bool>{false, false, true}));
    // Success clears the error key that the two refused entries left.
    EXPECT_TRUE(gate.errorKey().isEmpty());
    EXPECT_FALSE(gate.shows(hash));
    // Once open it stays open for this opening, whatever hash comes later.
    EXPECT_FALSE(gate.shows(PinCache::hash(QStringLiteral("other"))));
}

// A damaged stored password is told as damaged: typing it again could never open the settings.
TEST(SettingsGateTest, AnUnreadableHashNeverMatchesAndSaysItIsDamaged) {
    // The texts are broken in different ways: no dollar sign, two of them, unusable characters
    // around one, and nothing around one. All must end as unreadable, with the gate closed and no
    // longer checking, and not as a wrong password.
    for (const char* hash : {"no-dollar", "a$b$c", "!!!$???", "$"}) {
        // A new gate for each text, so that an error key left by one cannot satisfy the check of
        // the next.
        SettingsGate gate;
        runTask(gate.check(QStringLiteral("anything"), QString::fromLatin1(hash)));
        EXPECT_FALSE(gate.checking()) << hash;
        EXPECT_FALSE(gate.unlocked()) << hash;
        EXPECT_EQ(gate.errorKey(), QStringLiteral("settings.password_unreadable")) << hash;
    }
}

// The task outlives its gate here, as when the user leaves the screen during a check. What remains
// of the task must finish without touching the deleted object or sending another signal.
TEST(SettingsGateTest, AResultAfterTheScreenClosedIsDropped) {
    auto* gate = new SettingsGate;
    int changes = 0;
    QObject::connect(gate, &SettingsGate::changed, [&] { ++changes; });
    // The call itself sends changed once, before the gate is deleted; that is the one change
    // counted at the end.
    auto task = gate->check(QStringLiteral("x"), PinCache::hash(QStringLiteral("y")));
    delete gate;
    runTask(std::move(task));
    EXPECT_EQ(changes, 1);  // only the start of the check
}

TEST(PosTabModelTest, FollowsTheConnectionAndTheSynchronisation) {
    // One row holds the state put in (online, busy, progress) and what the page must show for it:
    // the change button, the synchronise button, the kind of bar and its value.
    struct Case {
        const char* name;
        bool online;
        bool busy;
        std::optional<SyncProgress> progress;
        bool changeShown;
        bool syncEnabled;
        PosTabModel::Progress bar;
        double value;
    };
    // The synchronise button needs a connection and no running work, while the change button needs
    // only the connection. The bar depends on the last progress: 40 of 200 gives 40 / 200 = 0.2, a
    // total of 0 gives the indeterminate bar since no share can be computed, and no progress at
    // all gives no bar even when busy.
    const std::vector<Case> cases = {
        {"offline", false, false, std::nullopt, false, false, PosTabModel::Progress::none, 0},
        {"online", true, false, std::nullopt, true, true, PosTabModel::Progress::none, 0},
        {"busy without total", true, true, SyncProgress("products", 0, 0), true, false,
         PosTabModel::Progress::indeterminate, 0},
        {"busy at 40 of 200", true, true, SyncProgress("products", 40, 200), true, false, PosTabModel::Progress::value,
         0.2},
        {"busy without event", true, true, std::nullopt, true, false, PosTabModel::Progress::none, 0},
    };
    for (const Case& c : cases) {
        AppState::Changes changes{.online = c.online, .busy = c.busy};
        // The field is set only when the row has a progress, so the other rows keep the state's
        // own default.
        if (c.progress) {
            changes.syncProgress = *c.progress;
        }
        const auto v = PosTabModel::view(AppSettings(), stateWith(settingsBoot(), changes), {}, en);
        EXPECT_EQ(v.showChangePos, c.changeShown) << c.name;
        EXPECT_EQ(v.syncEnabled, c.syncEnabled) << c.name;
        EXPECT_EQ(v.progress, c.bar) << c.name;
        EXPECT_DOUBLE_EQ(v.progressValue, c.value) << c.name;
        // No row sets a last synchronisation, so they all show the text for none.
        EXPECT_EQ(v.lastSync, QStringLiteral("Never synchronized")) << c.name;
    }
    // The date is shown day first and padded with zeros: 4 March 2026 at 9:05 becomes 04/03/2026
    // 09:05.
    const QDateTime when(QDate(2026, 3, 4), QTime(9, 5));
    EXPECT_EQ(PosTabModel::view(AppSettings(), stateWith(settingsBoot(), {.lastSync = when}), {}, en).lastSync,
              QStringLiteral("04/03/2026 09:05"));
}

TEST(PosTabModelTest, DescribesThePointOfSaleItsRulesAndItsLoyalty) {
    const Json config{{"warehouse_name", "Entrepôt Casa"},    {"stock_location_name", "WH/Stock"},
                      {"corvel_offline_sales", false},        {"update_stock_at_closing", true},
                      {"corvel_allow_product_create", false}, {"corvel_sale_available", false}};
    // The nomenclature sits at the root of the bootstrap, beside config and not inside it, hence
    // the second argument of settingsBoot below.
    const Json rules =
        Json{{"name", "Balance"},
             {"rules", Json::array({Json{{"name", "Poids"}, {"type", "weight"}, {"pattern", "21....{NNDDD}"}},
                                    Json{{"name", "Tout"}, {"type", "product"}, {"pattern", ".*"}}})}};
    const auto v =
        PosTabModel::view(AppSettings(), stateWith(settingsBoot(config, {{"barcode_nomenclature", rules}})), {}, en);
    EXPECT_TRUE(v.showSelectedPos);
    EXPECT_EQ(v.posTitle, QStringLiteral("Caisse 1"));
    EXPECT_EQ(v.posLines, QStringLiteral("Warehouse: Entrepôt Casa\nStock location: WH/Stock\nOffline sales not "
                                         "allowed\nStock updated at session closing"));
    // The 2 is counted from the rules, but the kinds in parentheses are not read from them: this
    // nomenclature holds only a weight and a product rule.
    EXPECT_EQ(v.nomenclatureTitle, QStringLiteral("Balance: 2 rule(s) (weight, price, discount, customer…)"));
    EXPECT_EQ(v.nomenclatureRules, QStringLiteral("Poids (weight) : 21....{NNDDD}\nTout (product) : .*"));
    EXPECT_FALSE(v.productCreateNote.isEmpty());
    EXPECT_FALSE(v.saleOrdersNote.isEmpty());
    EXPECT_FALSE(v.saleOrderOptionsEnabled);
    // The sale order options follow the workstation's own setting: once it is on they are enabled,
    // here even without a point of sale.
    EXPECT_TRUE(
        PosTabModel::view(AppSettings().copyWith({.saleOrders = true}), AppState(), {}, en).saleOrderOptionsEnabled);

    // Without a point of sale: no section, no notes, no loyalty status, no rules.
    const auto none = PosTabModel::view(AppSettings(), AppState(), {}, en);
    EXPECT_FALSE(none.showSelectedPos);
    EXPECT_TRUE(none.productCreateNote.isEmpty());
    EXPECT_TRUE(none.saleOrdersNote.isEmpty());
    EXPECT_TRUE(none.loyaltyStatus.isEmpty());
    EXPECT_EQ(none.nomenclatureTitle, QStringLiteral("No barcode nomenclature"));
    EXPECT_TRUE(none.nomenclatureRules.isEmpty());

    const Json program1{{"id", 1}, {"name", "Points fidélité"}};
    const Json program2{{"id", 2}, {"name", "Club"}};
    // Both a missing available key and a false one read as not installed, and false wins over a
    // program that is listed all the same. Only when the module is available does the list matter:
    // empty gives its own text, otherwise the names are joined with commas in the order received.
    const std::vector<std::pair<Json, QString>> loyalty = {
        {Json::object(), "The Loyalty module is not installed in Odoo."},
        {Json{{"available", false}, {"programs", Json::array({program1})}},
         "The Loyalty module is not installed in Odoo."},
        {Json{{"available", true}, {"programs", Json::array()}}, "No active loyalty program for this point of sale."},
        {Json{{"available", true}, {"programs", Json::array({program1, program2})}},
         "Program(s): Points fidélité, Club"},
    };
    for (const auto& [value, expected] : loyalty) {
        // Loyalty is a root key of the bootstrap like the nomenclature; the empty first argument
        // leaves config as it is.
        EXPECT_EQ(
            PosTabModel::view(AppSettings(), stateWith(settingsBoot({}, {{"loyalty", value}})), {}, en).loyaltyStatus,
            expected)
            << value.dump();
    }
}

TEST(PosTabModelTest, ControlsOfferOnlyTheirChoicesAndBounds) {
    // The scanner slider stores 20, 30 ... 150 only.
    const std::vector<std::pair<double, int64_t>> delays = {{0, 20},  {20, 20},   {24.9, 20}, {25, 30},
                                                            {57, 60}, {150, 150}, {400, 150}};
    for (const auto& [slider, stored] : delays) {
        EXPECT_EQ(PosTabModel::scannerDelayOf(slider), stored) << slider;
    }
    // The other direction is bounded as well, so a stored delay outside the slider's range still
    // gives it a position it can take.
    EXPECT_EQ(PosTabModel::scannerSliderValue(500), 150);
    EXPECT_EQ(PosTabModel::scannerSliderValue(5), 20);

    // The 0 passed as the stored value is the Manual choice itself, so no entry is added for it.
    EXPECT_EQ(labelsOf(PosTabModel::autoSyncChoices(0, en)),
              (std::vector<QString>{"Manual", "Every 5 min", "Every 15 min", "Every 30 min", "Every 60 min"}));
    // A stored value outside the choices is shown as itself rather than as another value.
    const auto odd = PosTabModel::scannerMinLengths(7);
    // The odd value goes after the regular choices and is not sorted among them: 7 follows 8, at
    // index 4, where indexOf must find it for the list to select it.
    EXPECT_EQ(labelsOf(odd), (std::vector<QString>{"3", "4", "6", "8", "7"}));
    EXPECT_EQ(SettingChoices::indexOf(odd, qlonglong(7)), 4);
    EXPECT_EQ(labelsOf(PosTabModel::autoSyncChoices(7, en)).back(), QStringLiteral("Every 7 min"));
}

TEST(InterfaceTabModelTest, ZoomLanguagesGridAndKeyboard) {
    // The two escapes are Unicode's first strong isolate and its closing mark. They keep the
    // number and its percent sign together when the title stands in right-to-left text such as
    // Arabic.
    EXPECT_EQ(InterfaceTabModel::zoomTitle(1.1, en), QStringLiteral("Interface zoom : \u2068110 %\u2069"));
    EXPECT_EQ(InterfaceTabModel::zoomTitle(0.65, en), QStringLiteral("Interface zoom : \u206865 %\u2069"));
    // A step is a tenth of the scale, from 7 to 16. So 0.65 takes the lowest step, 2.0 is held at
    // 16 and 1.1 is 11. The title above still tells the real 65 %, since it is made from the scale
    // and not from the step.
    EXPECT_EQ(InterfaceTabModel::zoomStep(0.65), 7);
    EXPECT_EQ(InterfaceTabModel::zoomStep(2.0), 16);
    EXPECT_EQ(InterfaceTabModel::zoomStep(1.1), 11);
    for (int step = 7; step <= 16; ++step) {
        EXPECT_DOUBLE_EQ(InterfaceTabModel::scaleOfStep(step), step / 10.0);
    }
    // A step below the range is raised to the lowest one: 3 gives 0.7 and not 0.3.
    EXPECT_DOUBLE_EQ(InterfaceTabModel::scaleOfStep(3), 0.7);

    // The languages are written in their own names, so a user can find theirs whatever language is
    // in force.
    EXPECT_EQ(labelsOf(InterfaceTabModel::languages(QStringLiteral("fr"))),
              (std::vector<QString>{"Français", "العربية", "English"}));
    // A stored 0 means automatic: it is the first choice and does not appear as a number.
    EXPECT_EQ(labelsOf(InterfaceTabModel::gridColumns(0, fr)),
              (std::vector<QString>{"Automatique", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(labelsOf(InterfaceTabModel::virtualKeyboards(QStringLiteral("off"), en)),
              (std::vector<QString>{"Off", "In touch mode", "Always"}));
}

TEST(AppearanceModelTest, PresetsAreSelectedByAllThreeValues) {
    const auto& presets = AppearanceModel::presets();
    // Collects all the matching presets rather than the first, so two cards marked at once would
    // fail the comparisons.
    const auto selected = [&](const AppSettings& settings) {
        std::vector<std::string> names;
        for (const ThemePreset& preset : presets) {
            if (AppearanceModel::isSelected(preset, settings)) {
                names.emplace_back(preset.name);
            }
        }
        return names;
    };
    const AppSettings defaults;
    // The default settings match no card. Changing the style alone to classic is enough to match
    // one, so the defaults already have that preset's colour and brightness and differ only by
    // style.
    EXPECT_TRUE(selected(defaults).empty());
    EXPECT_EQ(selected(defaults.copyWith({.uiStyle = QStringLiteral("classic")})), std::vector<std::string>{"classic"});
    // Night is taken by its position, so inserting or moving a preset before it means changing
    // this index; the name check below would show the slip.
    const AppSettings night = defaults.copyWith(AppearanceModel::presetChanges(presets[7]));
    EXPECT_EQ(night.primaryColor(), 0xFF818CF8LL);
    EXPECT_EQ(night.uiStyle(), QStringLiteral("modern"));
    EXPECT_TRUE(night.darkMode());
    EXPECT_EQ(selected(night), std::vector<std::string>{"night"});
    // A palette colour changes the colour alone: dark and modern stay, and no card matches any more.
    const AppSettings teal = night.copyWith({.primaryColor = 0xFF00897BLL});
    EXPECT_TRUE(teal.darkMode());
    EXPECT_EQ(teal.uiStyle(), QStringLiteral("modern"));
    EXPECT_TRUE(selected(teal).empty());
    EXPECT_EQ(AppearanceModel::palette().size(), 20u);
}

TEST(AppearanceModelTest, FontListHasTheBuiltInsThenTheUsersFamilies) {
    QTemporaryDir support;
    const QString folder = support.filePath(QStringLiteral("fonts"));
    // The scan makes the folder on first use.
    EXPECT_TRUE(AppearanceModel::scanFonts(folder).empty());
    ASSERT_TRUE(QDir(folder).exists());
    // The family is the part of the name before the dash, so Regular and Bold make one family,
    // Sample. A dash in first place leaves nothing before it, and -Odd keeps its whole name. The
    // suffix is matched in either case, and notes.txt is no font.
    for (const char* name : {"Sample-Regular.ttf", "Sample-Bold.TTF", "-Odd.otf", "Other.OTF", "notes.txt"}) {
        // The files stay empty: the scan goes by their names and does not need readable font data.
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto families = AppearanceModel::scanFonts(folder);
    std::vector<QString> names;
    for (const auto& family : families) {
        names.push_back(family.name);
    }
    // Sorted here so that the test does not depend on the order in which the scan gives the
    // families.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<QString>{"-Odd", "Other", "Sample"}));

    const auto entries = AppearanceModel::fontEntries({{QStringLiteral("Sample"), {}}}, QStringLiteral("custom"));
    // Six built-in fonts and the one family passed in. This must stop the test when it fails,
    // because the lines below read up to index 6.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].value, QStringLiteral("Segoe UI"));
    EXPECT_EQ(entries[0].label, QStringLiteral("Segoe UI (Noto Sans)"));
    EXPECT_EQ(entries[4].label, QStringLiteral("Poppins (latin)"));
    // The file: prefix marks a user's family in the stored value, which keeps it apart from a
    // built-in font of the same name.
    EXPECT_EQ(entries[6].value, QStringLiteral("file:Sample"));
    EXPECT_EQ(entries[6].label, QStringLiteral("Sample  (custom)"));
    EXPECT_EQ(AppearanceModel::shownFont(entries, QStringLiteral("file:Sample")), QStringLiteral("file:Sample"));
    // A stored font that is no longer in the list, whether a removed file or an unknown name, is
    // shown as the first entry, so the drop-down still has a selection.
    EXPECT_EQ(AppearanceModel::shownFont(entries, QStringLiteral("file:Gone")), QStringLiteral("Segoe UI"));
    EXPECT_EQ(AppearanceModel::shownFont(entries, QStringLiteral("Comic")), QStringLiteral("Segoe UI"));
}

TEST(AccountTabsModelTest, DescribesTheConnectionTheRightsAndTheLock) {
    // Flattens the entries to label=value texts, so that one comparison covers both parts and
    // their order.
    const auto values = [](const AppState& state) {
        std::vector<QString> out;
        for (const auto& entry : AccountTabsModel::connectionEntries(state, en)) {
            out.push_back(entry.label + QStringLiteral("=") + entry.value);
        }
        return out;
    };
    const AppState password = AppState().copyWith({.serverUrl = QStringLiteral("https://shop.corvel.ma"),
                                                   .database = QStringLiteral("shop"),
                                                   .login = QStringLiteral("ali@shop.ma"),
                                                   .authMethod = QStringLiteral("password")});
    // There is no server information in this state, so the list stops at four entries, without a
    // version line.
    EXPECT_EQ(values(password), (std::vector<QString>{"Server address=https://shop.corvel.ma", "Database=shop",
                                                      "Login (e-mail)=ali@shop.ma", "Authentication method=Password"}));
    // Only the method changes and the server information is added, which brings a fifth entry, at
    // index 4. at() throws if that entry is missing, so the test fails instead of reading past the
    // end.
    const AppState key = password.copyWith({.authMethod = QStringLiteral("api_key"),
                                            .serverInfo = Json{{"odoo_version", "18.0"}, {"api_version", "1.0.0"}}});
    EXPECT_EQ(values(key).at(3), QStringLiteral("Authentication method=API key"));
    EXPECT_EQ(values(key).at(4), QStringLiteral("Server version=Odoo 18.0 · Connector 1.0.0"));
    // An empty object still counts as server information: the line is there, with a question mark
    // for each version it lacks.
    EXPECT_EQ(*AccountTabsModel::versionLine(password.copyWith({.serverInfo = Json::object()}), en),
              QStringLiteral("Odoo ? · Connector ?"));

    std::vector<QVariant> minutes;
    for (const auto& choice : AccountTabsModel::lockChoices(0, en)) {
        minutes.push_back(choice.value);
    }
    // The values are the minutes before the lock, where 0 is the choice labelled Never. The stored
    // 0 is one of them, so no entry is added.
    EXPECT_EQ(minutes, (std::vector<QVariant>{qlonglong(0), qlonglong(2), qlonglong(5), qlonglong(10), qlonglong(15),
                                              qlonglong(30)}));
    EXPECT_EQ(AccountTabsModel::lockChoices(0, en).front().label, QStringLiteral("Never"));

    // Without a bootstrap there is no user to describe, so there is no text at all rather than a
    // list of refusals.
    EXPECT_FALSE(AccountTabsModel::rightsText(AppState(), en).has_value());
    const Json boot = settingsBoot({}, {{"user", Json{{"id", 2},
                                                      {"name", "Admin"},
                                                      {"is_pos_manager", true},
                                                      {"can_cash_move", false},
                                                      {"can_create_partner", true}}}});
    EXPECT_EQ(*AccountTabsModel::rightsText(stateWith(boot), en),
              QStringLiteral("Point of sale manager: Yes\nCash moves: No\nCustomer creation: Yes"));
    // A signed-in employee adds a last line to the rights; only the end of the text is compared,
    // as the rest was checked just above.
    const EmployeeInfo cashier(Json{{"id", 5}, {"name", "Samira"}, {"role", "cashier"}});
    EXPECT_TRUE(AccountTabsModel::rightsText(stateWith(boot, {.employee = cashier}), en)
                    ->endsWith(QStringLiteral("\nCashier: Samira (cashier)")));
    // The version is written out here, so raising the application's version means changing this
    // text too.
    EXPECT_EQ(AccountTabsModel::aboutTitle(), QStringLiteral("Corvel POS 1.17.0+4"));
    EXPECT_EQ(AccountTabsModel::supportContact().size(), 3);
}

TEST(PermissionsModelTest, ListsEveryActionButLabelsAndNamesTheUser) {
    size_t listed = 0;
    // Label printing is in none of the groups, and their sizes add up to the number of actions
    // less that one. A new action must therefore be put in a group, or the total no longer agrees.
    for (const auto& group : PermissionsModel::groups()) {
        listed += group.perms.size();
        EXPECT_EQ(std::count(group.perms.begin(), group.perms.end(), Perm::printLabels), 0);
    }
    EXPECT_EQ(listed, kPermCount - 1);

    // The role is compared exactly: Nadia and Omar count as managers, Karim's capitalised Manager
    // does not, so the note below says 2.
    const Json employees = Json::array({Json{{"id", 1}, {"name", "Nadia"}, {"role", "manager"}},
                                        Json{{"id", 2}, {"name", "Omar"}, {"role", "manager"}},
                                        Json{{"id", 3}, {"name", "Samira"}, {"role", "cashier"}},
                                        Json{{"id", 4}, {"name", "Karim"}, {"role", "Manager"}}});
    // The switch for employee login is a config key, while the employees are at the root of the
    // bootstrap.
    const Json hr = settingsBoot({{"module_pos_hr", true}}, {{"employees", employees}});
    EXPECT_EQ(PermissionsModel::validationNote(stateWith(hr), en),
              QStringLiteral("Employee login enabled: 2 manager(s) can validate with their PIN."));
    EXPECT_EQ(PermissionsModel::validationNote(stateWith(settingsBoot()), en),
              QStringLiteral("Without employee login: validation uses the settings password defined in Odoo."));

    const EmployeeInfo manager(employees[0]);
    const EmployeeInfo cashier(employees[2]);
    // Two bootstraps that differ in the Odoo user's manager flag, to be crossed with employees of
    // the opposite role.
    const Json boss = settingsBoot({}, {{"user", Json{{"id", 2}, {"name", "Admin"}, {"is_pos_manager", true}}}});
    const Json clerk = settingsBoot({}, {{"user", Json{{"id", 2}, {"name", "Clerk"}, {"is_pos_manager", false}}}});
    // A signed-in employee hides the Odoo user, in name and in level: Nadia is Advanced over a
    // clerk's account, and Samira stays Basic over a manager's. Only without an employee does
    // is_pos_manager decide, as in the last two checks.
    EXPECT_EQ(PermissionsModel::currentUserLine(stateWith(clerk, {.employee = manager}), en),
              QStringLiteral("Current user : Nadia — Advanced"));
    EXPECT_EQ(PermissionsModel::currentUserLine(stateWith(boss, {.employee = cashier}), en),
              QStringLiteral("Current user : Samira — Basic"));
    EXPECT_EQ(PermissionsModel::currentUserLine(stateWith(boss), en),
              QStringLiteral("Current user : Admin — Advanced"));
    EXPECT_EQ(PermissionsModel::currentUserLine(stateWith(clerk), en), QStringLiteral("Current user : Clerk — Basic"));
}

// Runs the save routine against a whole test application. The order of the members matters: writer
// takes its context from app and reports into failures, so both must be built before it and
// destroyed after it.
class SettingsActions : public ::testing::Test {
protected:
    TestApp app;
    std::vector<QString> failures;
    SettingsWriter writer{app.context(), [this](const QString& error) { failures.push_back(error); }};

    // Lets the work still under way end while the application and the writer exist; the members
    // are destroyed only after this.
    void TearDown() override { app.settle(); }
};

TEST_F(SettingsActions, AFailedWriteIsReportedAndTheValueStaysInForce) {
    app.folder.store().database().query("PRAGMA query_only = 1").waitForFinished();
    EXPECT_FALSE(runTask(writer.change({.darkMode = true})));
    // The new value is in force although change returned false: a failed write is reported and not
    // rolled back.
    EXPECT_TRUE(app.settings().state().darkMode());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures.front().isEmpty());

    app.folder.store().database().query("PRAGMA query_only = 0").waitForFinished();
    // This change names only the touch mode, yet the dark mode refused earlier is stored with it
    // below: a save writes the settings in force as a whole, so the next one that succeeds makes
    // up for the lost one.
    EXPECT_TRUE(runTask(writer.change({.touchMode = true})));
    // Still the one failure from before: a successful write reports nothing.
    EXPECT_EQ(failures.size(), 1u);
    const Json stored = Json::parse(app.folder.value(QStringLiteral("app.settings"))->toStdString());
    EXPECT_EQ(stored.at("dark_mode"), true);
    EXPECT_EQ(stored.at("touch_mode"), true);
}

TEST_F(SettingsActions, TheSynchronisationPeriodRestartsTheTimer) {
    startSelling(app, settingsBoot());
    // The one call must both save the period and restart the running timer: 15 minutes become 15 *
    // 60 * 1000 = 900000 ms without a new start of the application.
    runTask(PosTabModel::setAutoSync(writer, app.controller(), 15));
    EXPECT_EQ(app.settings().state().autoSyncMinutes(), 15);
    EXPECT_TRUE(app.controller().autoSyncActive());
    EXPECT_EQ(app.controller().autoSyncIntervalMs(), 15 * 60 * 1000);
    // 0 is the manual choice, so the timer stops instead of running with an empty interval.
    runTask(PosTabModel::setAutoSync(writer, app.controller(), 0));
    EXPECT_FALSE(app.controller().autoSyncActive());
}

TEST_F(SettingsActions, AFailedReturnToTheChoiceIsGivenBackAndSynchronisationRunsAgain) {
    // Stored before the start, so that the controller finds the period and has its timer running
    // when the test begins.
    runTask(app.settings().update(app.settings().state().copyWith({.autoSyncMinutes = 5})));
    startSelling(app, settingsBoot());
    ASSERT_TRUE(app.controller().autoSyncActive());
    // startSelling left an answer for this call; it is cleared first so that the failure is what
    // the controller meets.
    app.module->clear("list_configs");
    app.module->fail("list_configs", AppException(QStringLiteral("NETWORK"), QStringLiteral("down"), true));
    const auto failure = runTask(PosTabModel::changePointOfSale(app.controller()));
    // The result holds the error, and no value means success. After a failure the till must be as
    // it was: still selling, with its timer running at the same 5 minutes, or it would go on
    // without synchronising.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(app.controller().state().phase(), AppPhase::pos);
    EXPECT_TRUE(app.controller().autoSyncActive());
    EXPECT_EQ(app.controller().autoSyncIntervalMs(), 5 * 60 * 1000);

    app.module->clear("list_configs");
    app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
    EXPECT_FALSE(runTask(PosTabModel::changePointOfSale(app.controller())).has_value());
    EXPECT_EQ(app.controller().state().phase(), AppPhase::selectConfig);
    // Back at the choice there is no point of sale to synchronise, so this time the timer stays
    // stopped.
    EXPECT_FALSE(app.controller().autoSyncActive());
}

TEST_F(SettingsActions, LoyaltyFollowsTheSaleAndFullScreenWaitsForTheWindow) {
    std::vector<std::string> calls;
    SettingsHooks hooks;
    hooks.recomputeSale = [&] { calls.push_back("recompute"); };
    hooks.refreshLoyalty = [&] { calls.push_back("refresh"); };
    // Turning loyalty off only recomputes the sale; turning it on recomputes and then refreshes
    // the loyalty data. The two calls together give the three entries below, in that order.
    runTask(PosTabModel::setLoyalty(writer, hooks, false));
    runTask(PosTabModel::setLoyalty(writer, hooks, true));
    EXPECT_EQ(calls, (std::vector<std::string>{"recompute", "recompute", "refresh"}));
    EXPECT_TRUE(app.settings().state().loyaltyEnabled());

    const auto answer = [](bool granted) { return [granted](bool) -> QCoro::Task<bool> { co_return granted; }; };
    // The window is asked first and the setting saved only if it agrees: after a refusal the
    // result is false and the stored value is still off.
    EXPECT_FALSE(runTask(InterfaceTabModel::setFullScreen(writer, answer(false), true)));
    EXPECT_FALSE(app.settings().state().fullScreen());
    EXPECT_TRUE(runTask(InterfaceTabModel::setFullScreen(writer, answer(true), true)));
    EXPECT_TRUE(app.settings().state().fullScreen());
}

}  // namespace
}  // namespace corvel::test
