/*
 * Tests which actions each of two roles may take. PermInfo supplies the ordered list of actions
 * with their stored keys and basic defaults; PermissionTable lays explicit settings over those
 * defaults and answers allows(). Changes return a new table, and the JSON form holds only what was
 * set, so reading it back must restore an equal table. Malformed stored data falls back to the
 * defaults entry by entry.
 */
#include <gtest/gtest.h>

#include "domain/pos/permission_table.h"

using namespace corvel;

TEST(Perm, KeysDefaultsAndTexts) {
    // Stops the test on a wrong count, before front() and back() are read. Adding an action means
    // updating this number, and the list below if basic users get it by default.
    ASSERT_EQ(PermInfo::all().size(), 18u);
    EXPECT_EQ(PermInfo::all().front(), Perm::discount);
    EXPECT_EQ(PermInfo::all().back(), Perm::printLabels);
    const std::vector<std::string_view> allowedByDefault = {"discount",        "remove_line", "clear_cart",
                                                            "open_price",      "reprint",     "invoice",
                                                            "customer_create", "sale_order",  "print_labels"};
    for (const Perm perm : PermInfo::all()) {
        const std::string_view key = PermInfo::key(perm);
        // The round trip also proves the keys distinct: if two actions shared one, byKey could
        // return only one of them and the other would fail here.
        EXPECT_EQ(PermInfo::byKey(key), perm) << key;
        const bool expected =
            std::find(allowedByDefault.begin(), allowedByDefault.end(), key) != allowedByDefault.end();
        EXPECT_EQ(PermInfo::basicDefault(perm), expected) << key;
    }
    EXPECT_EQ(PermInfo::key(Perm::returnLine), "return_line");
    EXPECT_EQ(PermInfo::key(Perm::cashInOut), "cash_in_out");
    EXPECT_EQ(PermInfo::text(Perm::returnLine), QStringLiteral("Perm.returnLine"));
    EXPECT_EQ(PermInfo::labelKey(Perm::viewCost), QStringLiteral("perm.view_cost"));
    // Only the stored snake_case key is accepted, not the enumerator's name.
    EXPECT_EQ(PermInfo::byKey("returnLine"), std::nullopt);
    EXPECT_EQ(PermInfo::byKey(""), std::nullopt);
}

TEST(PermissionTable, DefaultsByRole) {
    const PermissionTable table;
    // The second argument selects the role: false for basic, true for advanced, which is allowed
    // everything by default.
    EXPECT_TRUE(table.allows(Perm::discount, false));
    EXPECT_FALSE(table.allows(Perm::price, false));
    for (const Perm perm : PermInfo::all()) {
        EXPECT_TRUE(table.allows(perm, true)) << PermInfo::key(perm);
        EXPECT_EQ(table.allows(perm, false), PermInfo::basicDefault(perm)) << PermInfo::key(perm);
    }
    EXPECT_TRUE(table.managerValidation());
    EXPECT_EQ(table.toJson(), Json::parse(R"({"basic": {}, "advanced": {}, "manager_validation": true})"));
}

TEST(PermissionTable, ChangesAreCopies) {
    // set() takes the action, the role (true for advanced) and then the new permission, so this
    // refuses viewCost to the advanced role.
    const PermissionTable start = PermissionTable().set(Perm::viewCost, true, false).withValidation(false);
    const PermissionTable next = start.set(Perm::price, false, true).set(Perm::discount, false, false);
    EXPECT_TRUE(next.allows(Perm::price, false));
    EXPECT_FALSE(next.allows(Perm::discount, false));
    EXPECT_FALSE(next.allows(Perm::viewCost, true));
    EXPECT_TRUE(next.allows(Perm::price, true));
    EXPECT_FALSE(next.managerValidation());
    // Keys are written in action order, whatever the order they were set in.
    EXPECT_EQ(next.toJson().dump(),
              R"({"basic":{"discount":false,"price":true},"advanced":{"view_cost":false},"manager_validation":false})");
    // price was granted on next only, so start must still refuse it.
    EXPECT_FALSE(start.allows(Perm::price, false));
    EXPECT_EQ(PermissionTable::fromJson(next.toJson()), next);

    // Drops the settings of both roles but keeps the validation flag, which stays false here.
    const PermissionTable reset = next.reset();
    EXPECT_EQ(reset, PermissionTable().withValidation(false));
    EXPECT_TRUE(reset.allows(Perm::discount, false));
    EXPECT_TRUE(reset.allows(Perm::viewCost, true));
}

TEST(PermissionTable, LenientReading) {
    struct Case {
        const char* stored;
        const char* expected;
    };
    // A setting survives only under an exactly matching key and with a real boolean: "yes", 0 and
    // the string "false" are dropped, as are "Price" and "price " with its trailing space. One bad
    // entry does not cost its neighbours, so discount is kept beside an unreadable price.
    const Case cases[] = {
        {R"(null)", R"({"basic":{},"advanced":{},"manager_validation":true})"},
        {R"([1, 2])", R"({"basic":{},"advanced":{},"manager_validation":true})"},
        {R"("text")", R"({"basic":{},"advanced":{},"manager_validation":true})"},
        {R"({"basic": {"price": "yes", "unknown": true, "discount": false}})",
         R"({"basic":{"discount":false},"advanced":{},"manager_validation":true})"},
        {R"({"basic": [true], "advanced": {"view_cost": false, "reprint": 0}, "manager_validation": "false"})",
         R"({"basic":{},"advanced":{"view_cost":false},"manager_validation":true})"},
        {R"({"advanced": {"Price": false, "price ": false}, "manager_validation": false, "extra": 1})",
         R"({"basic":{},"advanced":{},"manager_validation":false})"},
        {R"({"basic": {"print_labels": false, "return_line": true}, "manager_validation": null})",
         R"({"basic":{"return_line":true,"print_labels":false},"advanced":{},"manager_validation":true})"},
    };
    for (const Case& c : cases) {
        // Comparing the dumped text checks the order of the keys as well as their values.
        EXPECT_EQ(PermissionTable::fromJson(Json::parse(c.stored)).toJson().dump(), c.expected) << c.stored;
    }
}
