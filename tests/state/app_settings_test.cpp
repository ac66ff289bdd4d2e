// The workstation settings: the reading rules, the stored form, loading and the settings holder.

#include <gtest/gtest.h>

#include "core/db_error.h"
#include "core/json_type_error.h"
#include "state/settings_controller.h"
#include "support/app/support_folder.h"
#include "support/capture_logger.h"
#include "support/run_task.h"

namespace corvel::test {
namespace {

// What one stored value reads as, seen through the stored form of its key.
struct Rule {
    // Must name a key of the stored form: the loop looks it up with `at`, which throws when the
    // key is missing.
    const char* key;
    const char* stored;  // JSON text of the stored value; empty: the key is absent
    const char* loaded;  // JSON text of the value after loading
};

// Each row becomes an object with at most one key, goes through `fromJson`, and is compared as
// `toJson` writes it back. No row expects an exception: an unusable value gives the field's
// default or the nearest limit. For the scanner delay, 5000 becomes 150 and -3 becomes 20, while
// 80.0 is not a JSON integer and gives the default 50.
TEST(AppSettings, ReadingRules) {
    // Two kinds of row are easy to break. 18446744073709551615 does not fit a signed 64-bit
    // integer and gives the default 50, not the limit 150, whereas 9223372036854775807 does fit
    // and is limited to 1440. Colours need the top byte to be FF: 4278190335 is 0xFF0000FF and
    // stays, 16777215 is 0x00FFFFFF and is refused, and 4294967296 needs a 33rd bit.
    const std::vector<Rule> rules = {
        // Typed: only the field's own JSON type counts.
        {"language", R"("ar")", R"("ar")"},
        {"language", "5", R"("fr")"},
        {"language", "", R"("fr")"},
        {"full_screen", "true", "true"},
        {"full_screen", R"("true")", "false"},
        {"full_screen", "1", "false"},
        {"scanner_max_delay_ms", "80", "80"},
        {"scanner_max_delay_ms", "80.0", "50"},
        {"scanner_max_delay_ms", "8e1", "50"},
        {"scanner_max_delay_ms", R"("80")", "50"},
        {"scanner_max_delay_ms", "null", "50"},
        {"scanner_max_delay_ms", "18446744073709551615", "50"},
        // Numbers the till works by are brought into a range where it still works.
        {"scanner_max_delay_ms", "5000", "150"},
        {"scanner_max_delay_ms", "-3", "20"},
        {"scanner_max_delay_ms", "150", "150"},
        {"scanner_min_length", "0", "2"},
        {"scanner_min_length", "8", "8"},
        {"scanner_min_length", "100000", "32"},
        {"session_timeout_minutes", "-5", "0"},
        {"session_timeout_minutes", "30", "30"},
        {"session_timeout_minutes", "9223372036854775807", "1440"},
        {"grid_columns", "0", "0"},
        {"grid_columns", "-2", "0"},
        {"grid_columns", "6", "6"},
        {"grid_columns", "1000000", "8"},
        {"ads_interval_seconds", "0", "3"},
        {"ads_interval_seconds", "60", "60"},
        {"ads_interval_seconds", "86400", "600"},
        // A colour: an opaque ARGB value, else the default.
        {"primary_color", "4278190335", "4278190335"},
        {"primary_color", "4294967295", "4294967295"},
        {"primary_color", "", "4278217052"},
        {"primary_color", "-1", "4278217052"},
        {"primary_color", "1", "4278217052"},
        {"primary_color", "16777215", "4278217052"},
        {"primary_color", "4294967296", "4278217052"},
        {"terminal_name", R"("Caisse 2")", R"("Caisse 2")"},
        {"terminal_name", "false", R"("")"},
        // Enumerated: exact, case-sensitive values only.
        {"ui_style", R"("classic")", R"("classic")"},
        {"ui_style", R"("Modern")", R"("modern")"},
        {"virtual_keyboard", R"("touch")", R"("touch")"},
        {"virtual_keyboard", R"("sometimes")", R"("off")"},
        {"session_report", R"("detailed")", R"("detailed")"},
        {"session_report", R"("full")", R"("summary")"},
        {"sale_order_mode", "null", R"("ask")"},
        {"sale_order_mode", R"("confirmed")", R"("confirmed")"},
        // Scaled: a number within 0.6-2.0, else the default.
        {"ui_scale", "3", "1.0"},
        {"ui_scale", "0.1", "1.0"},
        {"ui_scale", "-1", "1.0"},
        {"ui_scale", "0.6", "0.6"},
        {"ui_scale", "2", "2.0"},
        {"ui_scale", "1", "1.0"},
        {"ui_scale", "1.25", "1.25"},
        {"ui_scale", R"("1.2")", "1.0"},
        // The permission table and the label settings read leniently, as their own rules say.
        {"permissions", "", R"({"basic":{},"advanced":{},"manager_validation":true})"},
        {"permissions", R"({"basic":{"discount":false,"nonsense":true},"manager_validation":false})",
         R"({"basic":{"discount":false},"advanced":{},"manager_validation":false})"},
        {"labels", "[1,2]", "{}"},
        {"labels", "", "{}"},
    };
    for (const Rule& rule : rules) {
        // All rows share one expectation, so a failure could not be traced to its row without this
        // text.
        SCOPED_TRACE(std::string(rule.key) + " = " + rule.stored);
        Json stored = Json::object();
        // An absent key and a stored null are separate cases. Empty text is not valid JSON either,
        // so parsing it would throw.
        if (*rule.stored) {
            stored[rule.key] = Json::parse(rule.stored);
        }
        const Json loaded = AppSettings::fromJson(stored).toJson();
        // Comparing text keeps integers and floating-point numbers apart: a `ui_scale` stored as 2
        // must come back as 2.0, which a numeric comparison would not notice. The expected text is
        // parsed and dumped too, so its spacing does not matter.
        EXPECT_EQ(loaded.at(rule.key).dump(), Json::parse(rule.loaded).dump());
    }

    // Labels are normalised by the label rules at load: clamped, every key present.
    const Json labels = AppSettings::fromJson(Json{{"labels", {{"width", 1000}, {"nonsense", 1}}}}).toJson()["labels"];
    EXPECT_EQ(labels.at("width"), 210.0);
    EXPECT_FALSE(labels.contains("nonsense"));
    // One known key was given, yet the full set is written. The number has to change when a label
    // key is added or removed.
    EXPECT_EQ(labels.size(), 37u);
    EXPECT_EQ(AppSettings().labels(), LabelSettings());

    // A bad field is tolerated but a root that is not an object is refused.
    // `SettingsController::load` still returns the defaults for a stored `[]`, as a later test
    // shows.
    EXPECT_THROW(AppSettings::fromJson(Json::array()), JsonTypeError);
}

// Fixes the names, order and default values of the whole record, so adding, moving or changing the
// default of a field must be matched here.
TEST(AppSettings, StoredFormHasEveryFieldInOrder) {
    const Json stored = AppSettings().toJson();
    ASSERT_EQ(stored.size(), static_cast<size_t>(AppSettings::kFieldCount));
    EXPECT_EQ(stored.dump(),
              R"({"language":"fr","full_screen":false,"primary_color":4278217052,"scanner_max_delay_ms":50,)"
              R"("scanner_min_length":4,"merge_identical_lines":true,"search_as_you_type":true,"auto_sync_minutes":0,)"
              R"("stock_display":true,"block_out_of_stock":false,"session_timeout_minutes":0,)"
              R"("default_doc_type":"thermal","ask_doc_type_after_sale":false,"product_images":true,)"
              R"("grid_columns":0,"terminal_name":"","pos_monitor":"","customer_display":false,)"
              R"("customer_monitor":"","customer_welcome":"","customer_thanks_seconds":10,"ads_enabled":true,)"
              R"("ads_interval_seconds":8,"ads_during_sale":true,"loyalty_enabled":true,"category_images":true,)"
              R"("low_stock_warning":true,"scan_sounds":true,"sync_on_login":false,"ui_scale":1.0,)"
              R"("touch_mode":false,"cart_actions_side":false,"show_line_actions":true,"show_quick_cash":true,)"
              R"("show_cart_toolbar":true,"sale_orders":false,"sale_order_mode":"ask","sale_order_print":true,)"
              R"("proforma":false,"ui_style":"modern","dark_mode":false,"font_family":"Segoe UI",)"
              R"("show_taxes":true,"product_create":false,"numpad_qty":true,"card_slips":true,)"
              R"("permissions":{"basic":{},"advanced":{},"manager_validation":true},"session_report":"summary",)"
              R"("show_cost":false,"virtual_keyboard":"off","labels":{},"last_sale_reprint":false})");

    // Whatever the reading rules accept comes back unchanged.
    LabelSettings labels;
    labels.width = 50;
    // Only the named fields change; the others keep their defaults. Each value has to satisfy the
    // reading rules, or the round trip below would alter it: 35 lies within 20 to 150, 1.4 within
    // 0.6 to 2.0, and 4294901760 is 0xFFFF0000, an opaque colour.
    const AppSettings changed = AppSettings().copyWith({.language = QStringLiteral("ar"),
                                                        .primaryColor = 4294901760LL,
                                                        .scannerMaxDelayMs = 35,
                                                        .uiScale = 1.4,
                                                        .uiStyle = QStringLiteral("contrast"),
                                                        .permissions = PermissionTable().withValidation(false),
                                                        .virtualKeyboard = QStringLiteral("always"),
                                                        .labels = labels});
    EXPECT_EQ(AppSettings::fromJson(changed.toJson()), changed);
    EXPECT_EQ(changed.labels().width, 50);
    // Without this, a `copyWith` that changed nothing would pass the round trip as well.
    EXPECT_FALSE(changed == AppSettings());
}

// Each test gets its own folder and logger. `store` and `stored` work on the raw text, while
// `load` goes through the controller's reading, so a test can plant text the controller would not
// write and inspect what it did write.
class SettingsStore : public ::testing::Test {
protected:
    // Reads the store afresh on each call, independent of any controller a test holds, and so
    // stands for the next program start.
    AppSettings load() { return runTask(SettingsController::load(folder.store())); }
    void store(const QString& text) { folder.setValue(QStringLiteral("app.settings"), text); }
    // Call only once a value has been written, since the setting must exist and hold valid JSON.
    Json stored() { return Json::parse(folder.value(QStringLiteral("app.settings")).value().toStdString()); }

    SupportFolder folder;
    CaptureLogger logger;
};

TEST_F(SettingsStore, UnreadableSettingsLoadAsDefaults) {
    // Nothing has been stored yet, so this is the first-start case.
    EXPECT_EQ(load(), AppSettings());
    // Only `{` fails to parse; the other texts are valid JSON whose root is not an object.
    for (const char* text : {"[]", "null", "{", "\"fr\"", "42"}) {
        SCOPED_TRACE(text);
        store(QString::fromLatin1(text));
        EXPECT_EQ(load(), AppSettings());
        // Loading does not write the defaults back over text it could not use.
        EXPECT_EQ(folder.value(QStringLiteral("app.settings")), QString::fromLatin1(text)) << "left untouched";
    }
}

TEST_F(SettingsStore, AnUpdateStoresTheWholeRecordInFieldOrder) {
    // The keys are out of field order, one is unknown, the scale is above 2.0 and the delay is not
    // an integer; only the language survives loading.
    store(QStringLiteral(R"({"zzz_unknown":1,"ui_scale":3,"language":"ar","scanner_max_delay_ms":80.0})"));
    SettingsController settings(folder.store(), load(), logger);
    EXPECT_EQ(settings.state().uiScale(), 1.0);
    EXPECT_EQ(settings.state().language(), QStringLiteral("ar"));
    EXPECT_EQ(settings.state().scannerMaxDelayMs(), 50);

    // Range checks belong to `fromJson`; `copyWith` and `update` let 5.0 through.
    runTask(settings.update(settings.state().copyWith({.uiScale = 5.0})));
    const Json written = stored();
    // The rejected delay is back at its default, so defaults plus two changes describe the whole
    // record. Comparing text also proves that `language` moved ahead of `ui_scale`.
    EXPECT_EQ(written.dump(), [] {
        Json expected = AppSettings().copyWith({.language = QStringLiteral("ar"), .uiScale = 5.0}).toJson();
        return expected.dump();
    }());
    // An update replaces the stored text and does not merge into it, so unknown keys are lost.
    EXPECT_FALSE(written.contains("zzz_unknown"));
    EXPECT_EQ(written.at("ui_scale"), 5.0) << "not checked in memory or in the store";
    EXPECT_EQ(settings.state().uiScale(), 5.0);
    EXPECT_EQ(load().uiScale(), 1.0) << "the default at the next start";
}

TEST_F(SettingsStore, ListenersSeeThePreviousAndTheNewRecord) {
    SettingsController settings(folder.store(), AppSettings(), logger);
    QObject context;
    std::vector<std::pair<QString, QString>> seen;  // previous language (or "-"), next language
    // The final `true` asks for a call straight away with the current record and a null previous
    // one, which gives the first expected pair, "-" and "fr". The callback must therefore accept
    // null.
    settings.listen(
        &context,
        [&](const AppSettings* previous, const AppSettings& next) {
            seen.emplace_back(previous ? previous->language() : QStringLiteral("-"), next.language());
        },
        true);
    runTask(settings.update(settings.state().copyWith({.language = QStringLiteral("en")})));
    runTask(settings.update(settings.state().copyWith({.language = QStringLiteral("ar")})));
    const std::vector<std::pair<QString, QString>> expected = {{"-", "fr"}, {"fr", "en"}, {"en", "ar"}};
    EXPECT_EQ(seen, expected);

    // Updates started together reach the database in their order: the last one wins.
    auto first = settings.update(settings.state().copyWith({.terminalName = QStringLiteral("A")}));
    // Created before the first task is awaited, so both are pending together. If the writes could
    // overtake each other, "A" might remain stored.
    auto second = settings.update(settings.state().copyWith({.terminalName = QStringLiteral("B")}));
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(stored().at("terminal_name"), "B");
    EXPECT_EQ(load().terminalName(), QStringLiteral("B"));
}

TEST_F(SettingsStore, AFailedWriteIsReportedAndTheRecordStaysPublished) {
    SettingsController settings(folder.store(), AppSettings(), logger);
    folder.store().database().query("PRAGMA query_only = 1").waitForFinished();
    QStringList failures;
    QObject::connect(&settings, &SettingsController::saveFailed, [&](const QString& error) { failures.append(error); });

    // `update` passes the database error to its caller, and the new record is published all the
    // same.
    EXPECT_THROW(runTask(settings.update(settings.state().copyWith({.darkMode = true}))), DbError);
    EXPECT_TRUE(settings.state().darkMode());

    // `save` takes the same failure but returns false, emits `saveFailed` and logs a warning
    // instead of throwing.
    EXPECT_FALSE(runTask(settings.save(settings.state().copyWith({.touchMode = true}))));
    EXPECT_TRUE(settings.state().touchMode());
    // Two writes have failed but only the one through `save` is signalled. This has to be an
    // assertion that stops the test, because `front` needs a non-empty list.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_FALSE(failures.front().isEmpty());
    EXPECT_TRUE(logger.contains(LogLevel::warning, QStringLiteral("Settings not saved: ")));

    folder.store().database().query("PRAGMA query_only = 0").waitForFinished();
    // The copy starts from the published record, so this write also carries the dark mode setting
    // whose own write failed earlier.
    EXPECT_TRUE(runTask(settings.save(settings.state().copyWith({.proforma = true}))));
    EXPECT_EQ(failures.count(), 1);
    EXPECT_TRUE(load().proforma());
    EXPECT_TRUE(load().darkMode()) << "the whole record is written each time";
}

}  // namespace
}  // namespace corvel::test
