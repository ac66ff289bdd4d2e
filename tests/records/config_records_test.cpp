/*
 * Checks how thin record classes over server JSON read their values: flags, references, id lists,
 * numbers, texts and strict integers. Most tests are tables that pair a JSON value with the
 * expected answer and run it through the getters that share a rule. Wrongly typed values usually
 * fall back to a default, while strict integers, own ids and a malformed tax map throw
 * JsonTypeError. An absent key and a JSON null are tested separately, since they are different
 * input even where the answer is the same.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/json_type_error.h"
#include "data/models/company_info.h"
#include "data/models/employee_info.h"
#include "data/models/fiscal_position_info.h"
#include "data/models/payment_method_info.h"
#include "data/models/pos_category_info.h"
#include "data/models/pos_config_info.h"
#include "data/models/pricelist_info.h"
#include "data/models/server_user.h"
#include "data/models/session_info.h"

using namespace corvel;

namespace {

using Ids = std::vector<int64_t>;

// Builds a configuration with a single key. The value is JSON text, so a string needs its own
// inner quotes; a null pointer leaves the key out, which is not the same as the text "null".
PosConfigInfo config(const char* key, const char* value) {
    Json map = Json::object();
    if (value) {
        map[key] = Json::parse(value);
    }
    return PosConfigInfo(std::move(map));
}

}  // namespace

// One row per value for each rule; nullptr stands for an absent member.
TEST(ConfigRecords, FlagRules) {
    // Holds the two answers expected for one value: that of a flag that is off by default and that
    // of a flag that is on by default.
    struct Case {
        const char* value;
        bool flag;
        bool flagDefaultTrue;
    };
    // Only a real true switches a normal flag on, and only a real false switches a default-true
    // flag off. So 1 gives false for the first kind and true for the second, and even 0 leaves a
    // default-true flag on.
    const Case cases[] = {
        {"true", true, true}, {"false", false, false},   {nullptr, false, true}, {"null", false, true},
        {"1", false, true},   {"\"true\"", false, true}, {"0", false, true},     {"[]", false, true},
    };
    // Pairs a key with its getter, so a getter that reads the wrong key fails on the true row: its
    // own key would then be absent from the one-key map.
    const std::pair<const char*, std::function<bool(const PosConfigInfo&)>> flags[] = {
        {"module_pos_hr", &PosConfigInfo::hrEnabled},
        {"corvel_offline_sales", &PosConfigInfo::offlineSales},
        {"corvel_deleted_lines", &PosConfigInfo::deletedLinesAvailable},
        {"corvel_allow_product_create", &PosConfigInfo::allowProductCreate},
        {"corvel_sale_available", &PosConfigInfo::saleAvailable},
        {"iface_print_auto", &PosConfigInfo::autoPrint},
        {"can_invoice", &PosConfigInfo::canInvoice},
        {"cash_control", &PosConfigInfo::cashControl},
        {"cash_rounding", &PosConfigInfo::cashRoundingEnabled},
        {"only_round_cash_method", &PosConfigInfo::onlyRoundCashMethod},
        {"use_pricelist", &PosConfigInfo::usePricelist},
        {"manual_discount", &PosConfigInfo::manualDiscount},
        {"restrict_price_control", &PosConfigInfo::restrictPriceControl},
        {"update_stock_at_closing", &PosConfigInfo::stockAtClosing},
    };
    // These stay on unless the server says false, so they need a list of their own with the other
    // expected column.
    const std::pair<const char*, std::function<bool(const PosConfigInfo&)>> defaultTrue[] = {
        {"corvel_close_requires_manager", &PosConfigInfo::closeRequiresManager},
        {"corvel_product_label", &PosConfigInfo::labelsAllowed},
    };
    for (const Case& c : cases) {
        const char* shown = c.value ? c.value : "(absent)";
        for (const auto& [key, getter] : flags) {
            EXPECT_EQ(getter(config(key, c.value)), c.flag) << key << " = " << shown;
        }
        for (const auto& [key, getter] : defaultTrue) {
            EXPECT_EQ(getter(config(key, c.value)), c.flagDefaultTrue) << key << " = " << shown;
        }
    }
}

// The same values go through single-reference getters and id-list getters. A reference takes a
// plain integer only, and a list takes an array only, so no row gives both.
TEST(ConfigRecords, ReferenceAndIdListRules) {
    struct Case {
        const char* value;
        std::optional<int64_t> ref;
        Ids ids;
    };
    // A pair such as [3, "Main"] is no reference, but read as a list it gives {3}. Lists keep
    // their integers in order and drop the rest: [1, "2", 3.0, 4] gives {1, 4}, since 3.0 is not
    // an integer, and negative ids are kept.
    const Case cases[] = {
        {"3", 3, {}},
        {"3.0", std::nullopt, {}},
        {"false", std::nullopt, {}},
        {"null", std::nullopt, {}},
        {nullptr, std::nullopt, {}},
        {"\"3\"", std::nullopt, {}},
        {"[3, \"Main\"]", std::nullopt, {3}},
        {"[1, \"2\", 3.0, 4]", std::nullopt, {1, 4}},
        {"[null, true, -5, 6]", std::nullopt, {-5, 6}},
    };
    for (const Case& c : cases) {
        const char* shown = c.value ? c.value : "(absent)";
        EXPECT_EQ(config("pricelist_id", c.value).pricelistId(), c.ref) << shown;
        EXPECT_EQ(config("default_fiscal_position_id", c.value).defaultFiscalPositionId(), c.ref) << shown;
        EXPECT_EQ(config("available_pricelist_ids", c.value).availablePricelistIds(), c.ids) << shown;
        EXPECT_EQ(config("fiscal_position_ids", c.value).fiscalPositionIds(), c.ids) << shown;
        EXPECT_EQ(config("corvel_sale_tax_ids", c.value).saleTaxIds(), c.ids) << shown;
        EXPECT_EQ(config("corvel_default_sale_tax_ids", c.value).defaultSaleTaxIds(), c.ids) << shown;
        EXPECT_EQ(config("corvel_open_price_product_ids", c.value).openPriceProductIds(), c.ids) << shown;
    }
}

// One value is read under three rules: a number falls back to 0, a text falls back to empty, and a
// strict integer throws on a wrong type.
TEST(ConfigRecords, NumberTextAndStrictIntegerRules) {
    struct Case {
        const char* value;
        double number;
        const char* text;
        std::optional<int64_t> strictInt;  // none: refused
    };
    // The strict rule accepts an absent key or null as 0 but refuses false, which the lenient
    // number rule reads as 0. It also refuses 3.0, although the number rule reads that as 3.
    const Case cases[] = {
        {"3", 3.0, "", 3},
        {"3.0", 3.0, "", std::nullopt},
        {"2.5", 2.5, "", std::nullopt},
        {"false", 0.0, "", std::nullopt},
        {"null", 0.0, "", 0},
        {nullptr, 0.0, "", 0},
        {"\"12\"", 0.0, "12", std::nullopt},
        {"\"\"", 0.0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const char* shown = c.value ? c.value : "(absent)";
        EXPECT_EQ(config("corvel_offline_max_amount", c.value).offlineMaxAmount(), c.number) << shown;
        EXPECT_EQ(config("receipt_footer", c.value).receiptFooter(), c.text) << shown;
        EXPECT_EQ(config("name", c.value).name(), c.text) << shown;
        if (c.strictInt) {
            EXPECT_EQ(config("corvel_offline_max_pending", c.value).offlineMaxPending(), *c.strictInt) << shown;
            // PosCategoryInfo follows the same strict rule. For the absent row this passes an
            // explicit null, because the key is always present in this map.
            EXPECT_EQ(PosCategoryInfo(Json{{"sequence", c.value ? Json::parse(c.value) : Json()}}).sequence(),
                      *c.strictInt)
                << shown;
        } else {
            EXPECT_THROW(config("corvel_offline_max_pending", c.value).offlineMaxPending(), JsonTypeError) << shown;
            // Parsing c.value needs a non-null pointer. That holds because the absent row has a
            // strictInt and so never reaches this branch.
            EXPECT_THROW(PosCategoryInfo(Json{{"color", Json::parse(c.value)}}).color(), JsonTypeError) << shown;
        }
    }
}

// The match is exact and case-sensitive: "Total" and a plain true both read as false.
TEST(ConfigRecords, TaxIncludedDisplayOnlyForTotal) {
    EXPECT_TRUE(config("iface_tax_included", "\"total\"").taxIncludedDisplay());
    for (const char* value : {"\"subtotal\"", "\"Total\"", "true", "null", "false"}) {
        EXPECT_FALSE(config("iface_tax_included", value).taxIncludedDisplay()) << value;
    }
    EXPECT_FALSE(config("iface_tax_included", nullptr).taxIncludedDisplay());
}

// An own id has no default. Unlike the strict integers above, an absent or null id throws instead
// of reading as 0, and 4.0 is refused as well.
TEST(ConfigRecords, OwnIdsAreStrict) {
    const Json good = Json::parse(R"({"id": 4, "name": "x"})");
    EXPECT_EQ(PosConfigInfo(good).id(), 4);
    EXPECT_EQ(EmployeeInfo(good).id(), 4);
    EXPECT_EQ(SessionInfo(good).id(), 4);
    EXPECT_EQ(PaymentMethodInfo(good).id(), 4);
    EXPECT_EQ(PricelistInfo(good).id(), 4);
    EXPECT_EQ(FiscalPositionInfo(good).id(), 4);
    EXPECT_EQ(PosCategoryInfo(good).id(), 4);
    for (const char* json : {R"({})", R"({"id": false})", R"({"id": null})", R"({"id": 4.0})", R"({"id": "4"})"}) {
        const Json map = Json::parse(json);
        EXPECT_THROW(PosConfigInfo(map).id(), JsonTypeError) << json;
        EXPECT_THROW(EmployeeInfo(map).id(), JsonTypeError) << json;
        EXPECT_THROW(SessionInfo(map).id(), JsonTypeError) << json;
        EXPECT_THROW(PaymentMethodInfo(map).id(), JsonTypeError) << json;
        EXPECT_THROW(PricelistInfo(map).id(), JsonTypeError) << json;
        EXPECT_THROW(FiscalPositionInfo(map).id(), JsonTypeError) << json;
        EXPECT_THROW(PosCategoryInfo(map).id(), JsonTypeError) << json;
    }
}

// Mapping replaces a tax by the ones its entry lists, drops it if the list is empty, and keeps it
// if there is no entry. Duplicates are removed from the result, with the order of first appearance
// kept.
TEST(ConfigRecords, MapTaxIds) {
    struct Case {
        // Keys are tax ids written as text, since JSON object keys are strings; the values are
        // lists of ids.
        const char* taxMap;  // nullptr: absent
        Ids input;
        Ids mapped;
    };
    // In the first row, 5 gives 7 and 8, 6 maps to nothing, 9 has no entry and stays, and the
    // final 7 is already there, so the result is {7, 8, 9}. Duplicates go even without a map: {3,
    // 1, 3} becomes {3, 1}.
    const Case cases[] = {
        {R"({"5": [7, 8], "6": []})", {5, 6, 9, 7}, {7, 8, 9}},
        {R"({"5": [7, 8], "6": []})", {}, {}},
        {nullptr, {3, 1, 3}, {3, 1}},
        {"null", {3}, {3}},
        {R"({})", {2, 1}, {2, 1}},
        // Entries that are not lists leave the tax as it is; non-integer elements are dropped.
        {R"({"5": false, "6": 9})", {5, 6}, {5, 6}},
        {R"({"5": [7, "8", 9.0, 10]})", {5}, {7, 10}},
        // Two taxes mapped onto the same one give it once; mapping onto itself keeps it.
        {R"({"1": [3], "2": [3], "3": [3]})", {1, 2, 3}, {3}},
        {R"({"-1": [4]})", {-1}, {4}},
    };
    for (const Case& c : cases) {
        Json map = Json::object();
        if (c.taxMap) {
            map["tax_map"] = Json::parse(c.taxMap);
        }
        EXPECT_EQ(FiscalPositionInfo(map).mapTaxIds(c.input), c.mapped) << (c.taxMap ? c.taxMap : "(absent)");
    }
    // A map of the wrong type as a whole is refused, whereas a wrong entry inside a proper map is
    // tolerated and null counts as no map.
    for (const char* bad : {"false", "[]", R"("5")"}) {
        EXPECT_THROW(FiscalPositionInfo(Json{{"tax_map", Json::parse(bad)}}).mapTaxIds({1}), JsonTypeError) << bad;
    }
    // Without taxes to map, the map is never looked at.
    EXPECT_TRUE(FiscalPositionInfo(Json::object()).mapTaxIds({}).empty());
}

// At most one of the three flags is true for a state, and "closed" sets none of them, so a false
// isOpen does not mean that the session is closed.
TEST(ConfigRecords, SessionFlags) {
    struct Case {
        const char* state;
        bool open;
        bool closing;
        bool needsOpening;
    };
    const Case cases[] = {
        {"\"opened\"", true, false, false},
        {"\"closing_control\"", false, true, false},
        {"\"opening_control\"", false, false, true},
        {"\"closed\"", false, false, false},
        {"\"Opened\"", false, false, false},
        {"false", false, false, false},
        {"null", false, false, false},
    };
    for (const Case& c : cases) {
        const SessionInfo s(Json{{"id", 1}, {"state", Json::parse(c.state)}});
        EXPECT_EQ(s.isOpen(), c.open) << c.state;
        EXPECT_EQ(s.isClosing(), c.closing) << c.state;
        EXPECT_EQ(s.needsOpening(), c.needsOpening) << c.state;
    }
    // Without a state the session is not open and its state reads as an empty text; nothing
    // throws.
    EXPECT_FALSE(SessionInfo(Json::object()).isOpen());
    EXPECT_EQ(SessionInfo(Json::object()).state(), "");
}

// The type pay_later needs a customer whatever split_transactions says. For other types the flag
// decides, and it must be a real true, so 1 is not enough.
TEST(ConfigRecords, RequiresCustomer) {
    struct Case {
        const char* json;
        bool needed;
    };
    const Case cases[] = {
        {R"({"type": "pay_later"})", true},
        {R"({"type": "pay_later", "split_transactions": false})", true},
        {R"({"type": "bank", "split_transactions": true})", true},
        {R"({"type": "cash", "split_transactions": false})", false},
        {R"({"type": "bank", "split_transactions": 1})", false},
        {R"({"type": false})", false},
        {R"({})", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaymentMethodInfo(Json::parse(c.json)).requiresCustomer(), c.needed) << c.json;
    }
}

// The terminal is an optional text, and isTerminal follows its presence, not its content.
TEST(ConfigRecords, PaymentMethodTerminalAndLogo) {
    struct Case {
        const char* json;
        std::optional<QString> terminal;
        std::optional<QByteArray> logo;
    };
    // An empty terminal name still counts as a terminal, but an empty logo counts as none. The
    // valid logo UE5H decodes from base64 to the bytes "PNG", while text that is not base64 or a
    // number gives no logo instead of an error.
    const Case cases[] = {
        {R"({"terminal": "adyen", "terminal_logo": "UE5H"})", QString("adyen"), QByteArray("PNG")},
        {R"({"terminal": "", "terminal_logo": ""})", QString(""), std::nullopt},
        {R"({"terminal": false, "terminal_logo": false})", std::nullopt, std::nullopt},
        {R"({"terminal": null, "terminal_logo": "not base64!"})", std::nullopt, std::nullopt},
        {R"({"terminal_logo": 12})", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const PaymentMethodInfo m(Json::parse(c.json));
        EXPECT_EQ(m.terminal(), c.terminal) << c.json;
        EXPECT_EQ(m.isTerminal(), c.terminal.has_value()) << c.json;
        EXPECT_EQ(m.terminalLogo(), c.logo) << c.json;
    }
    const PaymentMethodInfo cash(Json::parse(R"({"id": 1, "name": "Cash", "type": "cash", "is_cash_count": true})"));
    EXPECT_EQ(cash.name(), "Cash");
    EXPECT_EQ(cash.type(), "cash");
    EXPECT_TRUE(cash.isCash());
    // This record has no supported key, so a method is supported unless the server says false, as
    // the last check shows.
    EXPECT_TRUE(cash.supported());
    EXPECT_FALSE(PaymentMethodInfo(Json{{"supported", false}}).supported());
}

TEST(ConfigRecords, CompanyInfo) {
    const CompanyInfo full(Json::parse(R"({
        "name": "Atlas", "street": "1 av. Hassan II", "street2": "", "zip": "20000", "city": "Casablanca",
        "country_name": "Morocco", "email": "shop@example.com", "phone": "0522", "vat": "MA1",
        "website": "https://example.com", "company_registry": "RC 42", "logo": "iVBORw0K",
        "tax_calculation_rounding_method": "round_globally"})"));
    EXPECT_EQ(full.name(), "Atlas");
    // The empty second street line is skipped, and the zip and city are joined into one line,
    // giving three lines in all.
    EXPECT_EQ(full.addressLines(), (QStringList{"1 av. Hassan II", "20000 Casablanca", "Morocco"}));
    EXPECT_EQ(full.email(), "shop@example.com");
    EXPECT_EQ(full.phone(), "0522");
    EXPECT_EQ(full.vat(), "MA1");
    EXPECT_EQ(full.website(), "https://example.com");
    EXPECT_EQ(full.registry(), "RC 42");
    EXPECT_EQ(full.logoBase64(), QString("iVBORw0K"));
    EXPECT_EQ(full.taxRoundingMethod(), "round_globally");

    // False, null, an empty text and an absent key are spread over these records. Whichever is
    // sent, the rounding method falls back to round_per_line, so code that asks for it gets a
    // usable name.
    for (const char* json : {R"({"logo": false, "tax_calculation_rounding_method": false})",
                             R"({"logo": null, "tax_calculation_rounding_method": ""})", R"({})"}) {
        const CompanyInfo bare(Json::parse(json));
        EXPECT_EQ(bare.logoBase64(), std::nullopt) << json;
        EXPECT_EQ(bare.taxRoundingMethod(), "round_per_line") << json;
        EXPECT_TRUE(bare.addressLines().isEmpty()) << json;
    }
    // An empty logo text is handed on as present, unlike terminalLogo, which turns an empty text
    // into no logo. Callers therefore have to allow for an empty value.
    EXPECT_EQ(CompanyInfo(Json{{"logo", ""}}).logoBase64(), QString(""));
}

TEST(ConfigRecords, UserEmployeeAndPricelist) {
    // The rights follow the strict flag rule: 1 and null grant nothing, only a real true does.
    const ServerUser user(
        Json::parse(R"({"name": "Admin", "is_pos_manager": true, "can_create_partner": 1, "can_cash_move": null})"));
    EXPECT_EQ(user.name(), "Admin");
    EXPECT_TRUE(user.isPosManager());
    EXPECT_FALSE(user.canCreatePartner());
    EXPECT_FALSE(user.canCashMove());

    const EmployeeInfo employee(Json::parse(R"({"id": 3, "name": "Sara", "role": "manager", "has_pin": true})"));
    EXPECT_EQ(employee.name(), "Sara");
    EXPECT_EQ(employee.role(), "manager");
    EXPECT_TRUE(employee.hasPin());
    // A role sent as false reads as an empty text.
    EXPECT_EQ(EmployeeInfo(Json{{"role", false}}).role(), "");

    const PricelistInfo pricelist(Json::parse(R"({"id": 2, "name": "Retail"})"));
    EXPECT_EQ(pricelist.name(), "Retail");
}

TEST(ConfigRecords, CategoryImageIsDecodedOnce) {
    PosCategoryInfo category(Json::parse(R"({"id": 1, "name": "Drinks", "parent_id": false, "image_128": "UE5H"})"));
    EXPECT_EQ(category.parentId(), std::nullopt);
    // Must stay a reference: a copy would have an address of its own, and the comparison below
    // would fail. It points into category, so it is valid only while that object lives.
    const auto& first = category.image();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, QByteArray("PNG"));
    // The second read returns the kept bytes, not a new decoding.
    EXPECT_EQ(&category.image(), &first);

    for (const char* image : {R"("")", "false", "null", R"("@@@")"}) {
        // The object is const, so image() must keep its result without changing the visible
        // record. Reading twice shows that a failed decoding gives the same answer again.
        const PosCategoryInfo bad(Json{{"image_128", Json::parse(image)}});
        EXPECT_EQ(bad.image(), std::nullopt) << image;
        EXPECT_EQ(bad.image(), std::nullopt) << image;
    }
    EXPECT_EQ(PosCategoryInfo(Json{{"parent_id", 4}}).parentId(), 4);
}
