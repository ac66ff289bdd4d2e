/*
 * Reads tax, cash rounding, pricelist item and product records from JSON and checks which members
 * are strict and which are lenient. A strict member that is absent or of the wrong type must raise
 * JsonTypeError, while a lenient one falls back to a default. The records differ in how lenient
 * they are, so the accepted forms of one can't be carried over to another. For taxes and cash
 * rounding the tests also send records through toJson() and compare the JSON.
 */
#include <gtest/gtest.h>

#include "core/json_type_error.h"
#include "domain/pricing/cash_rounding_def.h"
#include "domain/pricing/pricelist_item_def.h"
#include "domain/pricing/pricing_product.h"
#include "domain/pricing/tax_def.h"

using namespace corvel;

TEST(TaxDef, ReadsDefaultsAndLenientMembers) {
    const TaxDef t = TaxDef::fromJson(Json::parse(R"({"id": 7, "amount_type": "percent", "amount": 20,
        "name": "VAT 20", "price_include": null, "is_base_affected": null, "tax_group_id": [3, "VAT"],
        "children_tax_ids": null, "tax_group_name": null})"));
    EXPECT_EQ(t.id, 7);
    EXPECT_EQ(t.amount, 20.0);
    EXPECT_FALSE(t.priceInclude);
    EXPECT_FALSE(t.includeBaseAmount);
    // Null means the default here, and this flag defaults to true while the other flags read above
    // default to false.
    EXPECT_TRUE(t.isBaseAffected);
    EXPECT_EQ(t.sequence, 1);
    EXPECT_TRUE(t.childrenTaxIds.empty());
    // The [id, name] pair is not unpacked: it reads as 0, not as 3. Only a plain integer such as
    // the 4 below gives a group id.
    EXPECT_EQ(t.taxGroupId, 0);
    EXPECT_EQ(t.taxGroupName, "");
    // With no label in the JSON, the name takes its place.
    EXPECT_EQ(t.invoiceLabel, "VAT 20");

    const TaxDef u = TaxDef::fromJson(Json::parse(R"({"id": 8, "amount_type": "group", "amount": 0.0,
        "is_base_affected": false, "price_include": true, "children_tax_ids": [1, 2], "tax_group_id": 4,
        "sequence": 5, "invoice_label": "G", "has_negative_factor": true})"));
    EXPECT_FALSE(u.isBaseAffected);
    EXPECT_TRUE(u.priceInclude);
    EXPECT_EQ(u.childrenTaxIds, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(u.taxGroupId, 4);
    EXPECT_EQ(u.sequence, 5);
    EXPECT_EQ(u.invoiceLabel, "G");
    // The fallback runs one way only: the label "G" does not fill in an absent name.
    EXPECT_EQ(u.name, "");
    EXPECT_TRUE(u.hasNegativeFactor);
}

TEST(TaxDef, RefusesMissingOrMistypedMembers) {
    const Json good = Json::parse(R"({"id": 1, "amount_type": "percent", "amount": 5})");
    for (const char* key : {"id", "amount_type", "amount"}) {
        // Each round starts from a fresh copy of a valid record and spoils a single member, so
        // that member alone can cause the throw.
        Json j = good;
        j.erase(key);
        EXPECT_THROW(TaxDef::fromJson(j), JsonTypeError) << key;
    }
    // Several near misses are covered: 1.0 is no integer id, 0 and 1 are no booleans, and
    // children_tax_ids refuses false although it accepts null.
    for (const char* patch :
         {R"({"id": 1.0})", R"({"amount": "5"})", R"({"name": true})", R"({"sequence": 1.5})",
          R"({"children_tax_ids": [1, "2"]})", R"({"children_tax_ids": false})", R"({"tax_group_sequence": "1"})",
          R"({"invoice_label": 3})", R"({"price_include": 1})", R"({"include_base_amount": "true"})",
          R"({"is_base_affected": 0})", R"({"has_negative_factor": [true]})"}) {
        Json j = good;
        j.update(Json::parse(patch));
        EXPECT_THROW(TaxDef::fromJson(j), JsonTypeError) << patch;
    }
}

// Only false counts as an absent text. The value true for a name and the number 3 for a label are
// refused in the test above.
TEST(TaxDef, OdooFalseForAnEmptyTextReadsAsAbsent) {
    const TaxDef t = TaxDef::fromJson(Json::parse(R"({"id": 1, "name": "TVA 20%", "amount_type": "percent",
        "amount": 20, "invoice_label": false, "tax_group_name": false})"));
    EXPECT_EQ(t.invoiceLabel, "TVA 20%");
    EXPECT_EQ(t.taxGroupName, "");
    EXPECT_EQ(TaxDef::fromJson(Json::parse(R"({"id": 1, "name": false, "amount_type": "percent", "amount": 20})")).name,
              "");
}

TEST(TaxDef, WritesEveryMemberBack) {
    const Json in = Json::parse(R"({"id": 3, "name": "N", "amount_type": "fixed", "amount": 1.5,
        "price_include": true, "include_base_amount": true, "is_base_affected": false, "sequence": 4,
        "children_tax_ids": [9], "tax_group_id": 2, "tax_group_name": "G", "tax_group_sequence": 6,
        "invoice_label": "L", "has_negative_factor": false})");
    // The input names all 14 members with values mostly unlike the defaults, so a member dropped
    // on reading or writing breaks the equality.
    EXPECT_EQ(TaxDef::fromJson(in).toJson(), in);
    const Json minimal = TaxDef::fromJson(Json::parse(R"({"id": 1, "amount_type": "percent", "amount": 5})")).toJson();
    // Members absent from the input are written with their defaults, not left out.
    EXPECT_EQ(minimal.size(), 14u);
    EXPECT_EQ(minimal["invoice_label"], "");
}

TEST(CashRoundingDef, ReadsDefaultsAndRefusesUnknownMethods) {
    const CashRoundingDef c = CashRoundingDef::fromJson(Json::parse(R"({"rounding": 0.05})"));
    EXPECT_EQ(c.rounding, 0.05);
    EXPECT_EQ(c.roundingMethod, "HALF-UP");
    EXPECT_EQ(c.strategy, "add_invoice_line");
    const CashRoundingDef d = CashRoundingDef::fromJson(
        Json::parse(R"({"rounding": 1, "rounding_method": "DOWN", "strategy": "biggest_tax"})"));
    EXPECT_EQ(d.rounding, 1.0);
    EXPECT_EQ(d.roundingMethod, "DOWN");
    EXPECT_EQ(d.strategy, "biggest_tax");
    // Compared as JSON after a second reading, which also shows that fromJson() accepts what
    // toJson() writes.
    EXPECT_EQ(CashRoundingDef::fromJson(d.toJson()).toJson(), d.toJson());

    // The step has no default and must be above zero.
    EXPECT_THROW(CashRoundingDef::fromJson(Json::parse(R"({"rounding_method": "UP"})")), JsonTypeError);
    EXPECT_THROW(CashRoundingDef::fromJson(Json::parse(R"({"rounding": 0})")), JsonTypeError);
    EXPECT_THROW(CashRoundingDef::fromJson(Json::parse(R"({"rounding": -0.05})")), JsonTypeError);
    // False is refused for this text, unlike the label of a tax or the base of a pricelist item.
    EXPECT_THROW(CashRoundingDef::fromJson(Json::parse(R"({"rounding": 0.05, "strategy": false})")), JsonTypeError);
    // Caught by hand instead of with EXPECT_THROW because the message is checked as well: it must
    // name the offending member. Method names are case-sensitive, so "half-up" is refused although
    // "HALF-UP" is the default.
    try {
        CashRoundingDef::fromJson(Json::parse(R"({"rounding": 0.05, "rounding_method": "half-up"})"));
        FAIL() << "an unknown method was accepted";
    } catch (const JsonTypeError& e) {
        EXPECT_NE(std::string(e.what()).find("rounding_method"), std::string::npos);
    }
}

TEST(PricelistItemDef, ReadsLenientMembersAndDates) {
    const PricelistItemDef r = PricelistItemDef::fromJson(Json::parse(R"({"id": 1, "pricelist_id": 2,
        "applied_on": "1_product", "compute_price": "formula", "product_tmpl_id": [5, "Chair"], "product_id": false,
        "categ_id": 9, "min_quantity": "3", "date_start": "2026-01-02 03:04:05", "date_end": "not a date",
        "base": false, "base_pricelist_id": 4, "price_discount": 10, "price_round": 0.5})"));
    EXPECT_EQ(r.pricelistId, 2);
    EXPECT_EQ(r.appliedOn, "1_product");
    // A pair reads as no template at all, not as 5. In the engine, a template rule without a
    // template applies to nothing.
    EXPECT_EQ(r.productTmplId, std::nullopt);
    EXPECT_EQ(r.productId, std::nullopt);
    EXPECT_EQ(r.categId, 9);
    // The text "3" is not converted, so the rule ends up with no positive minimum.
    EXPECT_EQ(r.minQuantity, 0.0);
    ASSERT_TRUE(r.dateStart.has_value());
    EXPECT_EQ(*r.dateStart, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // An unreadable date is dropped without an exception, leaving the rule without an end.
    EXPECT_FALSE(r.dateEnd.has_value());
    EXPECT_EQ(r.base, "list_price");
    EXPECT_EQ(r.basePricelistId, 4);
    EXPECT_EQ(r.priceDiscount, 10.0);
    EXPECT_EQ(r.priceRound, 0.5);
    EXPECT_EQ(r.fixedPrice, 0.0);

    const Json good =
        Json::parse(R"({"id": 1, "pricelist_id": 2, "applied_on": "3_global", "compute_price": "fixed"})");
    EXPECT_NO_THROW(PricelistItemDef::fromJson(good));
    for (const char* key : {"id", "pricelist_id", "applied_on", "compute_price"}) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(PricelistItemDef::fromJson(missing), JsonTypeError) << key;
        Json mistyped = good;
        // False means absent for product_id and base above, but these four members are required
        // and refuse it.
        mistyped[key] = false;
        EXPECT_THROW(PricelistItemDef::fromJson(mistyped), JsonTypeError) << key;
    }
}

// The two prices turn null into 0.0 and categ_id turns false into no category, whereas a product
// without a usable id or template is refused.
TEST(PricingProduct, ReadsStrictIdsAndLenientPrices) {
    const PricingProduct p = PricingProduct::fromJson(Json::parse(
        R"({"id": 10, "product_tmpl_id": 20, "categ_id": false, "lst_price": 12.5, "standard_price": null})"));
    EXPECT_EQ(p.id, 10);
    EXPECT_EQ(p.productTmplId, 20);
    EXPECT_EQ(p.categId, std::nullopt);
    EXPECT_EQ(p.listPrice, 12.5);
    EXPECT_EQ(p.standardPrice, 0.0);
    EXPECT_THROW(PricingProduct::fromJson(Json::parse(R"({"id": 10})")), JsonTypeError);
    EXPECT_THROW(PricingProduct::fromJson(Json::parse(R"({"id": false, "product_tmpl_id": 20})")), JsonTypeError);
}
