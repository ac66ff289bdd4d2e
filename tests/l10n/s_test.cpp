/*
 * Checks how texts are looked up, filled and chosen: an S is built for a language, over a
 * hand-made table or the built-in one, and its answers are compared with exact strings. Plain
 * lookups fall back through French and English to the key itself, while error texts stop at
 * French. The AppLanguage tests hang languages on QObject trees with SDelegate and read them back
 * through S::of and TrContext. A language set on the application object would outlive its test, so
 * their fixture clears it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QObject>
#include <memory>
#include <stdexcept>

#include "core/app_exception.h"
#include "core/db_error.h"
#include "core/format_error.h"
#include "core/json_type_error.h"
#include "l10n/s.h"
#include "l10n/s_delegate.h"
#include "l10n/tr_context.h"

using namespace corvel;

namespace {

// A small table where each key lives in a chosen set of languages, to show every fallback step.
std::shared_ptr<const TextTable> fallbackTable() {
    return std::make_shared<const TextTable>(
        TextTable::parse("key\tfr\ten\tar\n"
                         "all\tTous\tAll\tالكل\n"
                         "greet\tBonjour {name}\tHello {name}\tمرحبا {name}\n"
                         "err.generic\tErreur\tError\tخطأ\n"
                         "err.NETWORK\tRéseau\tNetwork\tشبكة\n"));
}

// Arabic holds a single key and no err.generic, so even its generic error text has to come from
// French. The fr.only, en.only and ONLY_ entries exist in one language each, so a result shows
// which table it came from.
std::shared_ptr<const TextTable> partialTable() {
    return std::make_shared<const TextTable>(TextTable({
        {"fr", {{"both", "fr both"}, {"fr.only", "fr seul"}, {"err.generic", "Erreur"}, {"err.ONLY_FR", "fr err"}}},
        {"en", {{"both", "en both"}, {"en.only", "en only"}, {"err.generic", "Error"}, {"err.ONLY_EN", "en err"}}},
        {"ar", {{"both", "ar both"}}},
    }));
}

// Clears the application-wide language after each test that sets it.
class AppLanguage : public ::testing::Test {
protected:
    // Setting an invalid QVariant removes a dynamic property. The application object is shared by
    // the whole run, so a language left on it would break a later test that expects "fr" with
    // nothing loaded.
    void TearDown() override { QCoreApplication::instance()->setProperty(S::languageProperty, QVariant()); }
};

}  // namespace

TEST(S, LooksUpTheLanguageThenFrenchThenEnglishThenTheKey) {
    const auto table = partialTable();
    struct Case {
        const char* language;
        const char* key;
        const char* expected;
    };
    // A language without a table, such as "de", starts at the French step: "both" gives "fr both",
    // not "en both". An English lookup of "fr.only" also goes to French, and an unknown key, even
    // an empty one, comes back unchanged.
    const Case cases[] = {
        {"ar", "both", "ar both"},    {"en", "both", "en both"},    {"ar", "fr.only", "fr seul"},
        {"en", "fr.only", "fr seul"}, {"ar", "en.only", "en only"}, {"fr", "en.only", "en only"},
        {"de", "both", "fr both"},    {"ar", "nowhere", "nowhere"}, {"fr", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S(c.language, table).t(c.key), QString::fromUtf8(c.expected)) << c.language << " " << c.key;
    }
}

TEST(S, BuiltInTableAnswersInEachLanguage) {
    EXPECT_EQ(S("ar").t("common.ok"), QStringLiteral("موافق"));
    EXPECT_EQ(S("en").t("common.cancel"), "Cancel");
    EXPECT_EQ(S("fr").t("common.cancel"), "Annuler");
    // Without an argument the language is French.
    EXPECT_EQ(S().languageCode(), "fr");
    EXPECT_EQ(S("en").t("no.such.key"), "no.such.key");
}

TEST(S, FillsPlaceholdersInOrder) {
    const S en("en", fallbackTable());
    EXPECT_EQ(en.t("greet", {{"name", "Ana"}}), "Hello Ana");
    EXPECT_EQ(en.t("greet"), "Hello {name}");
    // An entry with an invalid value still counts as given and puts in an empty string; a
    // placeholder with no entry at all stays as written.
    EXPECT_EQ(en.t("greet", {{"name", QVariant()}}), "Hello ");
    EXPECT_EQ(en.t("greet", {{"other", "x"}}), "Hello {name}");
    EXPECT_EQ(en.t("greet", {{"name", 3}}), "Hello 3");
    EXPECT_EQ(en.t("greet", {{"name", 2.5}}), "Hello 2.5");
    // Each value is put in before the next entry is applied, so a value may bring a later placeholder.
    EXPECT_EQ(en.t("greet", {{"name", "{who}"}, {"who", "Bo"}}), "Hello Bo");
    // Here "who" is applied first and finds nothing to replace; "name" then brings in {who}, which
    // no later entry fills. Sorting the entries by name would therefore change results.
    EXPECT_EQ(en.t("greet", {{"who", "Bo"}, {"name", "{who}"}}), "Hello {who}");
    // A missing key becomes the text itself and is still filled, at each occurrence of the
    // placeholder.
    EXPECT_EQ(en.t("missing {name} {name}", {{"name", "x"}}), "missing x x");
}

TEST(S, FillsTheBuiltInPlaceholders) {
    EXPECT_EQ(S("en").t("labels.grid", {{"cols", 4}, {"rows", 10}, {"count", 40}}), "4 × 10 = 40 labels per sheet");
    EXPECT_EQ(S("fr").t("pos.msg_unknown_barcode", {{"code", "123"}}), "Code-barres inconnu : 123");
    EXPECT_EQ(S("ar").t("screens.monitor_n", {{"n", 2}}), QStringLiteral("الشاشة 2"));
}

TEST(S, ErrorTextsFollowTheCodeRules) {
    const S en("en");
    struct Case {
        AppException error;
        const char* expected;
    };
    // The code decides whether the message is shown: NETWORK and NOT_ODOO drop theirs,
    // SERVER_ERROR adds it on a new line, and an empty message adds no line. An unknown code gives
    // the generic text with the full code in parentheses, then the message. The CORVEL: prefix is
    // matched by case, so "corvel:BAD_PIN" counts as unknown.
    const Case cases[] = {
        {AppException("NETWORK", "offline", true), "Server unreachable. Check the network connection."},
        {AppException("NOT_ODOO", "HTTP 404"), "No Odoo server at this address."},
        {AppException("SERVER_ERROR", "boom"), "Odoo server error.\nboom"},
        {AppException("BAD_ANSWER", "invalid JSON"),
         "The Odoo server answered, but its answer could not be read.\ninvalid JSON"},
        {AppException("ACCESS_DENIED", "no right"), "Insufficient rights in Odoo.\nno right"},
        {AppException("SERVER_ERROR"), "Odoo server error."},
        {AppException("CORVEL:PIN_LOCKED", "3 tries"),
         "Too many wrong PIN codes. Try again in a few minutes.\n3 tries"},
        {AppException("CORVEL:BAD_PIN"), "Wrong PIN code."},
        {AppException("CORVEL:NEW_THING"), "An error occurred (CORVEL:NEW_THING)"},
        {AppException("CORVEL:NEW_THING", "why"), "An error occurred (CORVEL:NEW_THING)\nwhy"},
        {AppException("CORVEL:"), "An error occurred (CORVEL:)"},
        {AppException("corvel:BAD_PIN"), "An error occurred (corvel:BAD_PIN)"},
        {AppException("SOMETHING_NEW", "detail"), "An error occurred (SOMETHING_NEW)\ndetail"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(en.error(c.error), QString::fromUtf8(c.expected)) << c.error.toString().toStdString();
    }
}

TEST(S, OtherErrorsGiveTheGenericText) {
    const S fr("fr");
    // The workstation's own data that cannot be read says so, whatever the engine's words.
    EXPECT_EQ(fr.error(FormatError("bad")), fr.t(QStringLiteral("err.local_data")));
    // A disk that is full or refuses to write is not data that cannot be read: the cashier has something to do.
    EXPECT_EQ(fr.error(DbError("database or disk is full", 13)), fr.t(QStringLiteral("err.disk_full")));
    EXPECT_EQ(fr.error(DbError("attempt to write a readonly database", 8)), fr.t(QStringLiteral("err.local_write")));
    // This is an extended SQLite result code: 10 + 768 = 778, whose low byte is the primary code
    // 10. Comparing the whole number with 10 would miss it.
    EXPECT_EQ(fr.error(DbError("disk I/O error", 10 | (3 << 8))), fr.t(QStringLiteral("err.local_write")));
    EXPECT_EQ(fr.error(DbError("database disk image is malformed", 11)), fr.t(QStringLiteral("err.local_data")));
    EXPECT_EQ(fr.error(JsonTypeError("x")), "Une erreur est survenue");
    EXPECT_EQ(fr.error(std::runtime_error("x")), "Une erreur est survenue");
    // Rethrowing a null exception_ptr is undefined behaviour, so error() has to handle it without
    // a rethrow. The next line holds an int, which a handler for std::exception alone would let
    // through.
    EXPECT_EQ(fr.error(std::exception_ptr()), "Une erreur est survenue");
    EXPECT_EQ(fr.error(std::make_exception_ptr(42)), "Une erreur est survenue");
    EXPECT_EQ(fr.error(std::make_exception_ptr(AppException("NO_SESSION"))), "Aucune session ouverte.");
    EXPECT_EQ(S("ar").error(std::runtime_error("x")), QStringLiteral("حدث خطأ"));
}

TEST(S, ErrorTextFallsBackToFrenchOnly) {
    const auto table = partialTable();
    // Found in the language's own table, else in French; English and the key are never used for errors.
    EXPECT_EQ(S("ar", table).error(AppException("ONLY_FR")), "fr err");
    // Neither Arabic nor French has ONLY_EN, so the generic text is used with the code; Arabic
    // lacks that text too, hence the French "Erreur".
    EXPECT_EQ(S("ar", table).error(AppException("ONLY_EN")), "Erreur (ONLY_EN)");
    EXPECT_EQ(S("en", table).error(AppException("ONLY_EN")), "en err");
    EXPECT_EQ(S("fr", table).error(AppException("ONLY_EN")), "Erreur (ONLY_EN)");
}

TEST(S, TranslatorIsThePlainLookup) {
    // The S is a temporary that is gone after this statement, so the returned function must not
    // depend on it when it is called below.
    const Translate translate = S("en").translator();
    EXPECT_EQ(translate("cd.items", {{"n", 3}}), "3 item(s)");
    EXPECT_EQ(translate("doc.total", {}), "TOTAL");
}

TEST_F(AppLanguage, OfFindsTheNearestLoadedLanguage) {
    // Parents are declared before their children, so on leaving the test each child is destroyed
    // first and detaches itself. In the opposite order a parent would delete a child that lives on
    // the stack.
    QObject root;
    QObject middle(&root);
    QObject leaf(&middle);
    EXPECT_EQ(S::of(&leaf).languageCode(), "fr");
    EXPECT_EQ(S::of(nullptr).languageCode(), "fr");

    // The objects here are not children of the application; its language is the last resort once
    // the parent chain gives none, and the answer for a null context.
    SDelegate::install(QCoreApplication::instance(), QLocale(QLocale::English));
    EXPECT_EQ(S::of(&leaf).languageCode(), "en");
    EXPECT_EQ(S::of(nullptr).languageCode(), "en");

    SDelegate::install(&root, QLocale(QLocale::Arabic, QLocale::Morocco));
    EXPECT_EQ(S::of(&leaf).languageCode(), "ar");
    EXPECT_EQ(TrContext::tr(&leaf, "common.ok"), QStringLiteral("موافق"));

    SDelegate::install(&middle, QLocale(QLocale::French, QLocale::Canada));
    EXPECT_EQ(TrContext::tr(&leaf, "common.cancel"), "Annuler");
    // A language reaches down the tree only: French on the middle object leaves its parent in
    // Arabic.
    EXPECT_EQ(S::of(&root).languageCode(), "ar");

    // An unsupported locale leaves the part to its ancestors' language.
    SDelegate::install(&middle, QLocale(QLocale::German));
    // The middle object had French until now, so installing an unsupported locale must also take
    // the earlier language away, or the leaf would still answer "fr".
    EXPECT_EQ(S::of(&leaf).languageCode(), "ar");
}

TEST_F(AppLanguage, TrErrorUsesTheContextLanguage) {
    // The language sits on this local object and goes with it; the application's is left alone.
    QObject screen;
    SDelegate::install(&screen, QLocale(QLocale::English));
    EXPECT_EQ(TrContext::trError(&screen, AppException("NO_SESSION")), "No open session.");
    EXPECT_EQ(TrContext::trError(&screen, std::make_exception_ptr(std::logic_error("x"))), "An error occurred");
    EXPECT_EQ(TrContext::tr(&screen, "status.pending", {{"count", 2}}), "2 sale(s) to synchronize");
}

// Support depends on the language and not the country: Arabic for Egypt loads the same "ar" as
// Arabic for Morocco. The C locale is refused, as its language is QLocale::C and not English.
TEST(SDelegate, SupportsFrenchArabicAndEnglish) {
    EXPECT_TRUE(SDelegate::isSupported(QLocale(QLocale::French, QLocale::France)));
    EXPECT_TRUE(SDelegate::isSupported(QLocale(QLocale::Arabic, QLocale::Morocco)));
    EXPECT_TRUE(SDelegate::isSupported(QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_FALSE(SDelegate::isSupported(QLocale(QLocale::German)));
    EXPECT_FALSE(SDelegate::isSupported(QLocale::c()));
    EXPECT_EQ(SDelegate::load(QLocale(QLocale::Arabic, QLocale::Egypt)).languageCode(), "ar");
    EXPECT_FALSE(SDelegate::shouldReload());
}
