/*
 * Checks how numbers, money, quantities and dates become display text, and how server dates and
 * typed numbers are read back. The display tests pass a language code and compare whole strings,
 * separators included. The date tests go both ways between UTC server text and local time, so
 * their expected strings hold only when the process runs in the Europe/Paris zone. Text that
 * cannot be read must give an empty optional, not an exception.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "core/fmt.h"

using namespace corvel;

namespace {

// Compares code points, so a narrow no-break space never passes for a space.
QString nnbsp(const char* text) {
    QString s = QString::fromUtf8(text);
    // Underscores stand in for the narrow no-break space so that it is visible in the expected
    // text; any other blank stays as typed.
    s.replace(QLatin1Char('_'), QChar(Fmt::narrowNoBreakSpace));
    return s;
}

CurrencyInfo currency(const char* symbol, const char* position, int decimals = 2) {
    CurrencyInfo c;
    c.id = 1;
    c.name = "MAD";
    c.symbol = QString::fromUtf8(symbol);
    c.position = position;
    // Pass 0 or 2 decimals: any non-zero count gets the step 0.01, which matches two decimals
    // only.
    c.rounding = decimals == 0 ? 1 : 0.01;
    c.decimalPlaces = decimals;
    return c;
}

}  // namespace

// Rounding comes before grouping and before the sign is chosen: 999.999 gains a thousands
// separator as 1,000.00, and -0.004 loses its minus because it rounds to zero, while -0.005 is a
// tie and becomes -0.01.
TEST(Fmt, NumberInTheThreeLanguages) {
    struct Case {
        const char* language;
        double value;
        int decimals;
        QString expected;
    };
    const Case cases[] = {
        {"fr", 1234567.891, 2, nnbsp("1_234_567,89")},
        {"ar", 1234567.891, 2, nnbsp("1_234_567,89")},
        {"en", 1234567.891, 2, "1,234,567.89"},
        {"en", -0.004, 2, "0.00"},
        {"en", -0.005, 2, "-0.01"},
        {"fr", -1234.5, 2, nnbsp("-1_234,50")},
        {"fr", 1234.5, 0, nnbsp("1_235")},
        {"en", 1234.5, 0, "1,235"},
        {"en", 999.999, 2, "1,000.00"},
        {"en", 123456, 3, "123,456.000"},
        {"fr", 0, 2, "0,00"},
        {"en", 2.675, 2, "2.68"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fmt::number(c.language, c.value, c.decimals), c.expected) << c.language << " " << c.value;
    }
    // Without a decimals argument the result has two.
    EXPECT_EQ(Fmt::number("fr", 12.5), "12,50");
}

TEST(Fmt, MoneyPlacesTheSymbol) {
    EXPECT_EQ(Fmt::money(12.5, currency("DH", "after"), "fr"), "12,50 DH");
    // The side comes from the currency and not from the language, so the symbol leads even in
    // French.
    EXPECT_EQ(Fmt::money(12.5, currency("€", "before"), "fr"), QString::fromUtf8("€ 12,50"));
    EXPECT_EQ(Fmt::money(1234.5, currency("$", "before"), "en"), "$ 1,234.50");
    // A symbol written right to left: the amount still reads left to right, as a whole.
    EXPECT_EQ(Fmt::money(1234.5, currency("د.م.", "after"), "ar"), "\u2066" + nnbsp("1_234,50 د.م.") + "\u2069");
    // The currency's decimal places set the precision, so 1234.4 shows no fraction.
    EXPECT_EQ(Fmt::money(1234.4, currency("F", "after", 0), "en"), "1,234 F");
}

// At most three decimals are kept and trailing zeros are dropped: 1.0004 rounds to 1.000 and shows
// as 1. A tiny negative such as -0.0001 shows as 0, without a minus.
TEST(Fmt, QuantityNeverGroups) {
    struct Case {
        double qty;
        const char* language;
        const char* expected;
    };
    const Case cases[] = {
        {2.0, "fr", "2"},        {-3.0, "en", "-3"},       {0.3333, "fr", "0,333"},
        {0.3333, "en", "0.333"}, {1234.5, "fr", "1234,5"}, {1.0004, "fr", "1"},
        {1.25, "ar", "1,25"},    {-0.5, "en", "-0.5"},     {-0.0001, "en", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fmt::qty(c.qty, c.language), c.expected) << c.qty;
    }
}

TEST(Fmt, LocalDatesAndServerUtc) {
    // Tests run in Europe/Paris: 31 January is UTC+1, 30 June UTC+2.
    const QDateTime winter(QDate(2026, 1, 31), QTime(10, 20, 30), Qt::UTC);
    EXPECT_EQ(Fmt::date(winter), "31/01/2026");
    EXPECT_EQ(Fmt::time(winter), "11:20");
    EXPECT_EQ(Fmt::dateTime(winter), "31/01/2026 11:20");
    EXPECT_EQ(Fmt::odooUtc(winter), "2026-01-31 10:20:30");
    // A local time is converted before it is written: 00:05:07 at UTC+2 is 22:05:07 on the
    // previous day, so the date changes too.
    const QDateTime localSummer(QDate(2026, 6, 30), QTime(0, 5, 7), Qt::LocalTime);
    EXPECT_EQ(Fmt::odooUtc(localSummer), "2026-06-29 22:05:07");
    // The year is padded to four digits.
    EXPECT_EQ(Fmt::odooUtc(QDateTime(QDate(7, 3, 4), QTime(1, 2, 3), Qt::UTC)), "0007-03-04 01:02:03");
}

TEST(Fmt, ServerTextRoundTripsAcrossDaylightSaving) {
    // Europe/Paris moves to summer time at 01:00 UTC on 29 March 2026.
    for (const char* text :
         {"2026-03-29 00:59:59", "2026-03-29 01:00:00", "2026-10-25 00:30:00", "2026-10-25 01:30:00"}) {
        const auto parsed = Fmt::parseOdoo(Json(text));
        // Must be an ASSERT, since the next lines dereference the optional.
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
        EXPECT_EQ(Fmt::odooUtc(*parsed), text);
        // On 25 October 00:30 and 01:30 UTC both read 02:30 on a Paris clock, so the local value
        // has to keep its offset to return to the right UTC time.
        EXPECT_EQ(Fmt::odooUtc(parsed->toLocalTime()), text);
    }
    const auto before = Fmt::parseOdoo(Json("2026-03-29 00:59:59"));
    const auto after = Fmt::parseOdoo(Json("2026-03-29 01:00:00"));
    EXPECT_EQ(Fmt::time(*before), "01:59");
    // One second later in UTC, the local clock has skipped the hour from 02:00 to 03:00.
    EXPECT_EQ(Fmt::time(*after), "03:00");
}

TEST(Fmt, ParseOdooAcceptsOnlyServerText) {
    const auto parsed = Fmt::parseOdoo(Json("2026-01-31 10:20:30"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, QDateTime(QDate(2026, 1, 31), QTime(10, 20, 30), Qt::UTC));
    // Values that are not strings are refused without throwing, including the false that Odoo
    // sends for an empty field.
    EXPECT_FALSE(Fmt::parseOdoo(Json(false)));
    EXPECT_FALSE(Fmt::parseOdoo(Json(nullptr)));
    EXPECT_FALSE(Fmt::parseOdoo(Json(12)));
    EXPECT_FALSE(Fmt::parseOdoo(Json("")));
    EXPECT_FALSE(Fmt::parseOdoo(Json("yesterday")));
}

// Comma or point may mark the decimals, and spaces, ordinary or narrow, may group digits, but a
// text with both marks is refused. 1e999 overflows a double and gives no value instead of
// infinity.
TEST(Fmt, ParseNumberIsLenient) {
    struct Case {
        QString text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"12,5", 12.5},
        {" 12.5 ", 12.5},
        {"1 234 567,5", 1234567.5},
        {nnbsp("1_234,50"), 1234.5},
        {"-3", -3},
        {"+3", 3},
        {"1e3", 1000},
        {".5", 0.5},
        {"1,234.5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1e999", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) {
        // Comparing optionals keeps a failed parse distinct from a parsed zero.
        EXPECT_EQ(Fmt::parseNumber(c.text), c.expected) << c.text.toStdString();
    }
}
