/*
 * Checks how typed values are read out of JSON maps, first through the JsonRead helpers and then
 * through CurrencyInfo, which is read from JSON and written back. The helpers come in two kinds:
 * lenient ones replace a missing or mistyped member with a default, and strict ones throw
 * JsonTypeError. The JsonRead tests mostly read one constant map, so changing a member there can
 * affect several of them.
 */
#include <gtest/gtest.h>

#include "core/currency_info.h"
#include "core/json_read.h"
#include "core/json_type_error.h"

using namespace corvel;

namespace {

// The difference between 3 and 3.0 is deliberate: the parser stores them as integer and float, and
// the id readers tell them apart.
const Json kMap = Json::parse(R"({
  "t": true, "f": false, "n": null, "one": 1, "s": "true",
  "int": 3, "real": 3.0, "neg": -2, "text": "abc", "empty": "",
  "ids": [1, 2.0, "3", 4, null, true, 5], "notlist": 7, "maps": [{"a": 1}, {"b": 2}], "badmaps": [{"a": 1}, 2]
})");

}  // namespace

// The two readers differ only in their fallback. The number 1 and the string "true" are not
// booleans, so flag gives false for them and flagDefaultTrue gives true.
TEST(JsonRead, FlagsAreTrueOnlyForTheBooleanTrue) {
    EXPECT_TRUE(JsonRead::flag(kMap, "t"));
    for (const char* key : {"f", "n", "one", "s", "absent"}) {
        EXPECT_FALSE(JsonRead::flag(kMap, key)) << key;
    }
    EXPECT_FALSE(JsonRead::flagDefaultTrue(kMap, "f"));
    for (const char* key : {"t", "n", "one", "s", "absent"}) {
        EXPECT_TRUE(JsonRead::flagDefaultTrue(kMap, key)) << key;
    }
}

TEST(JsonRead, NumbersTextAndReferences) {
    EXPECT_EQ(JsonRead::number(kMap, "int"), 3.0);
    EXPECT_EQ(JsonRead::number(kMap, "real"), 3.0);
    EXPECT_EQ(JsonRead::number(kMap, "f"), 0.0);
    EXPECT_EQ(JsonRead::number(kMap, "text"), 0.0);
    EXPECT_EQ(JsonRead::number(kMap, "absent"), 0.0);
    EXPECT_EQ(JsonRead::text(kMap, "text"), "abc");
    EXPECT_EQ(JsonRead::text(kMap, "f"), "");
    // A number is not converted to text: the result is empty, not "3".
    EXPECT_EQ(JsonRead::qtext(kMap, "int"), "");
    // 3 is a reference, 3.0 is not; Odoo's false for an empty many-to-one is none.
    EXPECT_EQ(JsonRead::refId(kMap, "int"), 3);
    EXPECT_EQ(JsonRead::refId(kMap, "real"), std::nullopt);
    EXPECT_EQ(JsonRead::refId(kMap, "f"), std::nullopt);
    // Negative ids pass through unchanged, so the sign is no test for a missing reference.
    EXPECT_EQ(JsonRead::refId(kMap, "neg"), -2);
}

TEST(JsonRead, IdListsKeepIntegersOnly) {
    // Order is kept and other elements are skipped: 2.0, "3" and null drop out, and true is not
    // taken as 1.
    EXPECT_EQ(JsonRead::idList(kMap, "ids"), (std::vector<int64_t>{1, 4, 5}));
    EXPECT_TRUE(JsonRead::idList(kMap, "notlist").empty());
    EXPECT_TRUE(JsonRead::idList(kMap, "f").empty());
}

TEST(JsonRead, StrictMembersRaise) {
    EXPECT_EQ(JsonRead::ownId(kMap, "int"), 3);
    EXPECT_THROW(JsonRead::ownId(kMap, "real"), JsonTypeError);
    EXPECT_THROW(JsonRead::ownId(kMap, "f"), JsonTypeError);
    EXPECT_THROW(JsonRead::ownId(kMap, "absent"), JsonTypeError);
    EXPECT_THROW(JsonRead::requireText(kMap, "int"), JsonTypeError);
    // Strict about type, yet an integer still counts as a number and comes back as a double.
    EXPECT_EQ(JsonRead::requireNumber(kMap, "int"), 3.0);
    EXPECT_THROW(JsonRead::requireMap(kMap, "ids"), JsonTypeError);
    EXPECT_EQ(JsonRead::listOfMaps(kMap, "maps").size(), 2u);
    // False stands for an empty list here, but one element that is not a map makes the whole read
    // throw, unlike idList, which skips what does not fit.
    EXPECT_TRUE(JsonRead::listOfMaps(kMap, "f").empty());
    EXPECT_THROW(JsonRead::listOfMaps(kMap, "badmaps"), JsonTypeError);
    // A member of a value that is not a map reads as absent.
    EXPECT_FALSE(JsonRead::flag(Json::array({true}), "0"));
}

TEST(CurrencyInfo, StrictReadingAndRoundTrip) {
    const auto c =
        CurrencyInfo::fromJson(Json::parse(R"({"id": 7, "name": "MAD", "rounding": 1, "decimal_places": 2})"));
    // Symbol and position are absent from the input, so the symbol falls back to the name and the
    // position to "after".
    EXPECT_EQ(c.symbol, "MAD");
    EXPECT_EQ(c.position, "after");
    EXPECT_EQ(c.rounding, 1.0);
    const Json written = c.toJson();
    // The comparison fixes member order as well as values, and the integer rounding 1 must come
    // out as 1.0.
    EXPECT_EQ(written.dump(),
              R"({"id":7,"name":"MAD","symbol":"MAD","position":"after","rounding":1.0,"decimal_places":2})");
    EXPECT_TRUE(written["rounding"].is_number_float());

    const auto nulls = CurrencyInfo::fromJson(Json::parse(
        R"({"id": 1, "name": "EUR", "symbol": null, "position": null, "rounding": 0.01, "decimal_places": 2})"));
    // An explicit null counts as absent, so the name is used again.
    EXPECT_EQ(nulls.symbol, "EUR");
    // Uses the currency's own step of 0.01, so 267.5 steps round to 268.
    EXPECT_EQ(nulls.round(2.675), 2.68);
    EXPECT_EQ(nulls.compare(1.004, 1.0), 0);

    // Each text breaks one rule: decimal_places missing, a float id, a name that is false, a
    // numeric symbol, and rounding given as a string. The symbol may be absent or null, but a
    // wrong type still throws.
    for (const char* bad : {R"({"id": 1, "name": "EUR", "rounding": 0.01})",
                            R"({"id": 1.0, "name": "EUR", "rounding": 0.01, "decimal_places": 2})",
                            R"({"id": 1, "name": false, "rounding": 0.01, "decimal_places": 2})",
                            R"({"id": 1, "name": "EUR", "symbol": 3, "rounding": 0.01, "decimal_places": 2})",
                            R"({"id": 1, "name": "EUR", "rounding": "0.01", "decimal_places": 2})"}) {
        EXPECT_THROW(CurrencyInfo::fromJson(Json::parse(bad)), JsonTypeError) << bad;
    }
}
