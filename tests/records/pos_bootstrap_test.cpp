#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/json_type_error.h"
#include "data/models/pos_bootstrap.h"

using namespace corvel;

namespace {

using Ids = std::vector<int64_t>;

Json fixture(const char* name) {
    std::ifstream in(std::string(CORVEL_TEST_DATA_DIR) + "/records/fixtures/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

// The smallest map that reads: the four maps that must be present.
Json minimal() {
    return Json::parse(R"({
        "company": {}, "currency": {"id": 1, "name": "EUR", "rounding": 0.01, "decimal_places": 2},
        "config": {}, "user": {}})");
}

Json with(Json map, const char* key, const char* value) {
    map[key] = Json::parse(value);
    return map;
}

std::string refusal(const Json& map) {
    try {
        PosBootstrap bootstrap(map);
    } catch (const JsonTypeError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(PosBootstrapRecord, ReadsEveryMemberOfAFullBootstrap) {
    const Json map = fixture("bootstrap_full.json");
    const PosBootstrap b(map);
    EXPECT_EQ(b.raw(), map);

    const CompanyInfo& company = b.company();
    EXPECT_EQ(company.name(), "Atlas Market");
    EXPECT_EQ(company.addressLines(),
              (QStringList{"12 boulevard Zerktouni", "Rez-de-chaussée", "20000 Casablanca", "Maroc"}));
    EXPECT_EQ(company.email(), "contact@atlas-market.example");
    EXPECT_EQ(company.phone(), "+212 522 00 00 00");
    EXPECT_EQ(company.vat(), "MA00112233");
    EXPECT_EQ(company.website(), "https://atlas-market.example");
    EXPECT_EQ(company.registry(), "RC 424242");
    EXPECT_EQ(company.logoBase64(), QString("iVBORw0KGgo="));
    EXPECT_EQ(company.taxRoundingMethod(), "round_globally");

    EXPECT_EQ(b.currency().id, 110);
    EXPECT_EQ(b.currency().symbol, "DH");
    EXPECT_EQ(b.currency().decimalPlaces, 2);

    const PosConfigInfo& c = b.config();
    EXPECT_EQ(c.id(), 3);
    EXPECT_EQ(c.name(), "Caisse 1");
    EXPECT_TRUE(c.hrEnabled());
    EXPECT_TRUE(c.offlineSales());
    EXPECT_EQ(c.offlineMaxPending(), 50);
    EXPECT_EQ(c.offlineMaxAmount(), 5000.5);
    EXPECT_TRUE(c.deletedLinesAvailable());
    EXPECT_TRUE(c.allowProductCreate());
    EXPECT_FALSE(c.closeRequiresManager());
    EXPECT_FALSE(c.labelsAllowed());
    EXPECT_TRUE(c.saleAvailable());
    EXPECT_EQ(c.saleTaxIds(), (Ids{1, 2}));
    EXPECT_EQ(c.defaultSaleTaxIds(), (Ids{1}));
    EXPECT_EQ(c.openPriceProductIds(), (Ids{90, 91}));
    EXPECT_EQ(c.settingsPasswordHash(), "c2FsdHNhbHRzYWx0c2FsdA==$a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2U=");
    EXPECT_TRUE(c.taxIncludedDisplay());
    EXPECT_TRUE(c.autoPrint());
    EXPECT_TRUE(c.canInvoice());
    EXPECT_TRUE(c.cashControl());
    EXPECT_TRUE(c.cashRoundingEnabled());
    EXPECT_TRUE(c.onlyRoundCashMethod());
    EXPECT_TRUE(c.usePricelist());
    EXPECT_EQ(c.pricelistId(), 1);
    EXPECT_EQ(c.availablePricelistIds(), (Ids{1, 2}));
    EXPECT_EQ(c.defaultFiscalPositionId(), 5);
    EXPECT_EQ(c.fiscalPositionIds(), (Ids{5, 6}));
    EXPECT_TRUE(c.manualDiscount());
    EXPECT_TRUE(c.restrictPriceControl());
    EXPECT_EQ(c.receiptHeader(), "Bienvenue");
    EXPECT_EQ(c.receiptFooter(), "Merci de votre visite");
    EXPECT_TRUE(c.stockAtClosing());
    EXPECT_EQ(c.stockLocationName(), "WH/Stock");
    EXPECT_EQ(c.warehouseName(), "Entrepôt central");

    EXPECT_EQ(b.user().name(), "Mitchell Admin");
    EXPECT_TRUE(b.user().isPosManager());
    EXPECT_TRUE(b.user().canCreatePartner());
    EXPECT_TRUE(b.user().canCashMove());

    ASSERT_EQ(b.paymentMethods().size(), 3u);
    const PaymentMethodInfo& cash = b.paymentMethods()[0];
    EXPECT_EQ(cash.id(), 1);
    EXPECT_EQ(cash.name(), "Espèces");
    EXPECT_TRUE(cash.isCash());
    EXPECT_FALSE(cash.isTerminal());
    EXPECT_FALSE(cash.requiresCustomer());
    const PaymentMethodInfo& card = b.paymentMethods()[1];
    EXPECT_EQ(card.terminal(), QString("adyen"));
    EXPECT_EQ(card.terminalLogo(), QByteArray("PNG"));
    const PaymentMethodInfo& account = b.paymentMethods()[2];
    EXPECT_EQ(account.type(), "pay_later");
    EXPECT_FALSE(account.supported());
    EXPECT_TRUE(account.splitTransactions());
    EXPECT_TRUE(account.requiresCustomer());

    ASSERT_EQ(b.pricelists().size(), 2u);
    EXPECT_EQ(b.pricelists()[1].id(), 2);
    EXPECT_EQ(b.pricelists()[1].name(), "Revendeurs");

    ASSERT_EQ(b.pricelistItems().size(), 2u);
    EXPECT_EQ(b.pricelistItems()[0].pricelistId, 2);
    EXPECT_EQ(b.pricelistItems()[0].percentPrice, 10.0);
    EXPECT_EQ(b.pricelistItems()[1].productId, 41);
    EXPECT_EQ(b.pricelistItems()[1].fixedPrice, 9.5);

    ASSERT_EQ(b.fiscalPositions().size(), 2u);
    EXPECT_EQ(b.fiscalPositions()[0].name(), "Export");
    EXPECT_EQ(b.fiscalPositions()[0].mapTaxIds({1, 2}), (Ids{3}));

    ASSERT_EQ(b.taxes().size(), 3u);
    EXPECT_EQ(b.taxes()[0].id, 1);
    EXPECT_TRUE(b.taxes()[0].priceInclude);
    EXPECT_EQ(b.taxes()[1].amount, 10.0);

    ASSERT_EQ(b.posCategories().size(), 2u);
    EXPECT_EQ(b.posCategories()[0].name(), "Boissons");
    EXPECT_EQ(b.posCategories()[0].color(), 4);
    EXPECT_EQ(b.posCategories()[0].image(), QByteArray("PNG"));
    EXPECT_EQ(b.posCategories()[1].parentId(), 7);
    EXPECT_EQ(b.posCategories()[1].sequence(), 2);
    EXPECT_EQ(b.posCategories()[1].image(), std::nullopt);

    ASSERT_EQ(b.employees().size(), 2u);
    EXPECT_EQ(b.employees()[0].role(), "manager");
    EXPECT_TRUE(b.employees()[0].hasPin());
    EXPECT_FALSE(b.employees()[1].hasPin());

    EXPECT_EQ(b.categoryPaths(), (std::map<int64_t, QString>{{1, "1/"}, {4, "1/4/"}}));

    ASSERT_TRUE(b.cashRoundingDef().has_value());
    EXPECT_EQ(b.cashRoundingDef()->rounding, 0.05);
    EXPECT_EQ(b.cashRoundingDef()->roundingMethod, "HALF-UP");

    const auto session = b.session();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->id(), 17);
    EXPECT_EQ(session->name(), "POS/00017");
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(session->openingCash(), 200.0);
    EXPECT_EQ(session->userName(), "Mitchell Admin");
    EXPECT_EQ(session->data().at("start_at"), "2026-12-14 07:30:00");

    EXPECT_EQ(b.priceDigits(), 3);
    EXPECT_EQ(b.fiscalPosition(6)->name(), "Zone franche");
    EXPECT_TRUE(b.raw().at("barcode_nomenclature").is_object());
}

TEST(PosBootstrapRecord, ReadsTheOddValuesOfAServerWithoutSurprise) {
    const PosBootstrap b(fixture("bootstrap_odd.json"));

    EXPECT_EQ(b.company().addressLines(), QStringList{"Rabat"});
    EXPECT_EQ(b.company().email(), "");
    EXPECT_EQ(b.company().logoBase64(), std::nullopt);
    EXPECT_EQ(b.company().taxRoundingMethod(), "round_per_line");
    EXPECT_EQ(b.currency().symbol, "MAD");

    const PosConfigInfo& c = b.config();
    EXPECT_EQ(c.name(), "");
    EXPECT_FALSE(c.hrEnabled());
    EXPECT_FALSE(c.offlineSales());
    EXPECT_EQ(c.offlineMaxPending(), 0);
    EXPECT_EQ(c.offlineMaxAmount(), 0.0);
    EXPECT_TRUE(c.closeRequiresManager());
    EXPECT_TRUE(c.labelsAllowed());
    EXPECT_TRUE(c.saleTaxIds().empty());
    EXPECT_EQ(c.openPriceProductIds(), (Ids{90}));
    EXPECT_EQ(c.settingsPasswordHash(), "");
    EXPECT_FALSE(c.taxIncludedDisplay());
    EXPECT_FALSE(c.cashRoundingEnabled());
    EXPECT_EQ(c.pricelistId(), std::nullopt);
    EXPECT_EQ(c.availablePricelistIds(), (Ids{1, 4}));
    EXPECT_EQ(c.defaultFiscalPositionId(), std::nullopt);
    EXPECT_TRUE(c.fiscalPositionIds().empty());
    EXPECT_EQ(c.receiptHeader(), "");
    EXPECT_EQ(c.receiptFooter(), "");
    EXPECT_EQ(c.stockLocationName(), "");
    EXPECT_FALSE(b.user().isPosManager());

    EXPECT_TRUE(b.paymentMethods().empty());
    EXPECT_TRUE(b.pricelists().empty());
    EXPECT_TRUE(b.pricelistItems().empty());
    EXPECT_TRUE(b.taxes().empty());
    EXPECT_TRUE(b.employees().empty());

    ASSERT_EQ(b.posCategories().size(), 1u);
    EXPECT_EQ(b.posCategories()[0].parentId(), std::nullopt);
    EXPECT_EQ(b.posCategories()[0].sequence(), 0);
    EXPECT_EQ(b.posCategories()[0].color(), 0);
    EXPECT_EQ(b.posCategories()[0].image(), std::nullopt);

    // A later category with the same id replaces the earlier one; a path that is not text reads as empty.
    EXPECT_EQ(b.categoryPaths(), (std::map<int64_t, QString>{{1, "9/1/"}, {4, ""}}));

    EXPECT_FALSE(b.cashRoundingDef().has_value());
    EXPECT_FALSE(b.session().has_value());
    EXPECT_EQ(b.priceDigits(), 2);

    // Two fiscal positions with one id: the first in list order wins, and a null map changes nothing.
    ASSERT_TRUE(b.fiscalPosition(5).has_value());
    EXPECT_EQ(b.fiscalPosition(5)->name(), "Export");
    EXPECT_EQ(b.fiscalPosition(5)->mapTaxIds({1, 2}), (Ids{1, 2}));
    EXPECT_FALSE(b.fiscalPosition(6).has_value());
    EXPECT_FALSE(b.fiscalPosition(std::nullopt).has_value());
}

TEST(PosBootstrapRecord, StrictMembersRefuseTheWholeBootstrap) {
    struct Case {
        Json map;
        const char* named;  // the member the refusal names
    };
    Json noCompany = minimal();
    noCompany.erase("company");
    Json noUser = minimal();
    noUser.erase("user");
    const Case cases[] = {
        {noCompany, "\"company\""},
        {with(minimal(), "company", "false"), "\"company\""},
        {with(minimal(), "currency", "null"), "\"currency\""},
        {with(minimal(), "currency", R"({"id": 1, "name": "EUR", "rounding": "0.01", "decimal_places": 2})"),
         "\"rounding\""},
        {with(minimal(), "config", "[]"), "\"config\""},
        {noUser, "\"user\""},
        {with(minimal(), "pricelists", R"(["Public"])"), "\"pricelists\""},
        {with(minimal(), "employees", R"([true])"), "\"employees\""},
        {with(minimal(), "pricelist_items", R"([{"id": 1, "pricelist_id": 1, "applied_on": "3_global"}])"),
         "\"compute_price\""},
        {with(minimal(), "product_categories", R"([{"id": 1.0, "parent_path": "1/"}])"), "\"id\""},
        {with(minimal(), "product_categories", R"([{"parent_path": "1/"}])"), "\"id\""},
        {with(minimal(), "cash_rounding", R"({"rounding": 0.05, "rounding_method": "NEAREST"})"),
         "\"rounding_method\""},
        {with(minimal(), "cash_rounding", R"({"rounding_method": "UP"})"), "\"rounding\""},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(c.map);
        EXPECT_NE(message.find(c.named), std::string::npos) << c.map.dump() << " gave: " << message;
    }
}

// An entry of the payment methods, taxes, fiscal positions or categories that cannot be read costs only itself; what
// the till cannot sell without is named.
TEST(PosBootstrapRecord, DamagedEntriesAreSetAsideAndWhatCannotBeSoldIsNamed) {
    using Kind = ConfigEntryAside::Kind;
    const char* methods = R"([{"id": 1, "name": "Cash", "is_cash_count": true}, {"id": 2, "name": "Card"}])";
    const char* taxes = R"([{"id": 1, "amount_type": "percent", "amount": 20},
                            {"id": 2, "amount_type": "percent", "amount": 10},
                            {"id": 3, "amount_type": "group", "amount": 0, "children_tax_ids": [2]},
                            {"id": 4, "amount_type": "percent", "amount": 0}])";
    const char* positions = R"([{"id": 1, "name": "Export", "tax_map": {"1": [4]}},
                                {"id": 2, "name": "Pro", "tax_map": {"1": [1]}}])";
    const char* categories = R"([{"id": 1, "name": "Drinks"}, {"id": 2, "name": "Food", "parent_id": 1}])";
    const auto shop = [&](const char* key, const char* list) {
        Json map =
            with(with(with(with(minimal(), "payment_methods", methods), "taxes", taxes), "fiscal_positions", positions),
                 "pos_categories", categories);
        if (key) {
            map[key] = Json::parse(list);
        }
        return map;
    };
    struct Case {
        const char* name;
        const char* key;
        const char* list;
        Kind kind;
        std::optional<int64_t> id;
        size_t kept;
        Ids withheldTaxes;  // taxes whose products cannot be sold
        const char* unusable;
    } cases[] = {
        {"payment method of a wrong kind of id",
         "payment_methods",
         R"([{"id": "cash", "name": "Cash"}, {"id": 2, "name": "Card"}])",
         Kind::paymentMethod,
         std::nullopt,
         1,
         {},
         nullptr},
        {"payment method that is not a map",
         "payment_methods",
         R"([{"id": 1, "name": "Cash"}, 2])",
         Kind::paymentMethod,
         std::nullopt,
         1,
         {},
         nullptr},
        {"every payment method",
         "payment_methods",
         R"([{"id": "1", "name": "Cash"}, [], null])",
         Kind::paymentMethod,
         std::nullopt,
         0,
         {},
         "NO_PAYMENT_METHOD"},
        {"tax without an amount",
         "taxes",
         R"([{"id": 1, "amount_type": "percent", "amount": 20}, {"id": 2, "amount_type": "percent"},
             {"id": 3, "amount_type": "group", "amount": 0, "children_tax_ids": [2]},
             {"id": 4, "amount_type": "percent", "amount": 0}])",
         Kind::tax,
         2,
         3,
         {2, 3},
         nullptr},
        {"tax whose id cannot be read",
         "taxes",
         R"([{"id": "1", "amount_type": "percent", "amount": 20}, {"id": 4, "amount_type": "percent", "amount": 0}])",
         Kind::tax,
         std::nullopt,
         1,
         {1, 2, 3},
         nullptr},
        {"fiscal position with a damaged map",
         "fiscal_positions",
         R"([{"id": 1, "name": "Export", "tax_map": "1:4"}, {"id": 2, "name": "Pro"}])",
         Kind::fiscalPosition,
         1,
         1,
         {},
         nullptr},
        {"fiscal position whose id cannot be read",
         "fiscal_positions",
         R"([{"id": false, "name": "Export"}])",
         Kind::fiscalPosition,
         std::nullopt,
         0,
         {},
         nullptr},
        {"category whose id is text",
         "pos_categories",
         R"([{"id": 1, "name": "Drinks"}, {"id": "2", "name": "Food"}])",
         Kind::category,
         std::nullopt,
         1,
         {},
         nullptr},
    };
    const PosBootstrap sound(shop(nullptr, nullptr));
    EXPECT_TRUE(sound.setAside().empty());
    EXPECT_EQ(sound.unusableCode(), std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PosBootstrap b(shop(c.key, c.list));
        ASSERT_FALSE(b.setAside().empty());
        EXPECT_EQ(b.setAside().front().kind, c.kind);
        EXPECT_EQ(b.setAside().front().id, c.id);
        EXPECT_FALSE(b.setAside().front().reason.isEmpty());
        const size_t kept = c.kind == Kind::paymentMethod ? b.paymentMethods().size()
                            : c.kind == Kind::tax         ? b.taxes().size()
                            : c.kind == Kind::category    ? b.posCategories().size()
                                                          : b.fiscalPositions().size();
        EXPECT_EQ(kept, c.kept);
        for (int64_t tax : {1, 2, 3, 4}) {
            const bool withheld =
                std::find(c.withheldTaxes.begin(), c.withheldTaxes.end(), tax) != c.withheldTaxes.end();
            EXPECT_EQ(b.sellsWithTaxes({tax}), !withheld) << tax;
        }
        EXPECT_EQ(b.unusableCode(),
                  c.unusable ? std::optional<QString>(QString::fromLatin1(c.unusable)) : std::nullopt);
    }

    // A position mapping onto a tax that was left out is left out too; the default one left out stops the sale.
    Json mapsOntoDamaged = shop("taxes", R"([{"id": 1, "amount_type": "percent", "amount": 20}, {"id": 4}])");
    const PosBootstrap export_(mapsOntoDamaged);
    EXPECT_TRUE(export_.fiscalPositionSetAside(1));
    EXPECT_FALSE(export_.fiscalPositionSetAside(2));
    EXPECT_EQ(export_.unusableCode(), std::nullopt);
    mapsOntoDamaged["config"]["default_fiscal_position_id"] = 1;
    EXPECT_EQ(PosBootstrap(mapsOntoDamaged).unusableCode(), QStringLiteral("TAXES_UNREADABLE"));
}

// A tax or position left out without a readable id may be any id the lists lack: what names such an id is withheld,
// and walk-in sales go on unless the default position is one of them.
TEST(PosBootstrapRecord, EntriesWithoutReadableIdWithholdOnlyWhatTheyMayBe) {
    Json map = with(with(minimal(), "taxes", R"([{"id": 1, "amount_type": "percent", "amount": 20},
                                                 {"id": "7", "amount_type": "percent", "amount": 5},
                                                 {"id": 3, "amount_type": "group", "amount": 0,
                                                  "children_tax_ids": [7]}])"),
                    "fiscal_positions", R"([{"id": 1, "name": "Export", "tax_map": {"1": [7]}},
                                            {"id": 2, "name": "Pro", "tax_map": {"1": [1]}},
                                            {"id": [5], "name": "Damaged"}])");
    const PosBootstrap b(map);
    EXPECT_TRUE(b.sellsWithTaxes({1}));
    EXPECT_TRUE(b.sellsWithTaxes({}));
    EXPECT_FALSE(b.sellsWithTaxes({7}));
    EXPECT_FALSE(b.sellsWithTaxes({3}));       // a group holding an unknown tax
    EXPECT_TRUE(b.fiscalPositionSetAside(1));  // maps onto an unknown tax
    EXPECT_FALSE(b.fiscalPositionSetAside(2));
    EXPECT_TRUE(b.fiscalPositionSetAside(5));
    EXPECT_FALSE(b.fiscalPositionSetAside(std::nullopt));
    EXPECT_EQ(b.unusableCode(), std::nullopt);
    map["config"]["default_fiscal_position_id"] = 5;
    EXPECT_EQ(PosBootstrap(map).unusableCode(), QStringLiteral("TAXES_UNREADABLE"));
    map["config"]["default_fiscal_position_id"] = 2;
    EXPECT_EQ(PosBootstrap(map).unusableCode(), std::nullopt);
}

TEST(PosBootstrapRecord, LenientListsAndOptionalParts) {
    EXPECT_EQ(refusal(minimal()), "");
    const PosBootstrap bare(minimal());
    EXPECT_TRUE(bare.paymentMethods().empty());
    EXPECT_TRUE(bare.categoryPaths().empty());
    EXPECT_FALSE(bare.cashRoundingDef().has_value());
    EXPECT_FALSE(bare.session().has_value());
    EXPECT_EQ(bare.priceDigits(), 2);

    for (const char* value : {"false", "null", "0", R"("list")", "{}"}) {
        const PosBootstrap b(with(minimal(), "payment_methods", value));
        EXPECT_TRUE(b.paymentMethods().empty()) << value;
    }
    for (const char* value : {"false", "null", "[]", R"("HALF-UP")"}) {
        EXPECT_FALSE(PosBootstrap(with(minimal(), "cash_rounding", value)).cashRoundingDef().has_value()) << value;
    }
    // Records read their own members only when asked: a configuration without id still makes a bootstrap.
    EXPECT_THROW(bare.config().id(), JsonTypeError);
}

TEST(PosBootstrapRecord, Session) {
    struct Case {
        const char* session;
        bool present;
    };
    const Case cases[] = {
        {R"({"id": 4, "state": "opening_control"})", true},
        {"{}", true},
        {"false", false},
        {"null", false},
        {"[]", false},
        {"4", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PosBootstrap(with(minimal(), "session", c.session)).session().has_value(), c.present) << c.session;
    }
    const auto opening = PosBootstrap(with(minimal(), "session", cases[0].session)).session();
    EXPECT_TRUE(opening->needsOpening());
    EXPECT_FALSE(opening->isOpen());
}

TEST(PosBootstrapRecord, PriceDigits) {
    struct Case {
        const char* precision;  // nullptr: absent
        int digits;             // -1: refused
    };
    const Case cases[] = {
        {nullptr, 2},
        {"null", 2},
        {"{}", 2},
        {R"({"product_price": null})", 2},
        {R"({"product_price": 3})", 3},
        {R"({"product_price": 0})", 0},
        {R"({"product_price": 15})", 15},
        {R"({"product_price": 3.0})", -1},
        {R"({"product_price": "3"})", -1},
        {R"({"product_price": false})", -1},
        {R"({"product_price": -1})", -1},
        {R"({"product_price": 16})", -1},
        {R"({"product_price": 4294967298})", -1},
        {"false", -1},
        {"[]", -1},
        {"2", -1},
    };
    for (const Case& c : cases) {
        Json map = minimal();
        if (c.precision) {
            map["decimal_precision"] = Json::parse(c.precision);
        }
        // The bootstrap reads without looking at the precision; only the getter refuses.
        const PosBootstrap b(map);
        const char* shown = c.precision ? c.precision : "(absent)";
        if (c.digits < 0) {
            EXPECT_THROW(b.priceDigits(), JsonTypeError) << shown;
        } else {
            EXPECT_EQ(b.priceDigits(), c.digits) << shown;
        }
    }
}
