/*
 * Parses small JSON texts, wraps them in product, packaging or partner records, and compares what
 * the members return with what each text should give. Two ways of reading are pinned down: an id
 * or template id that is not an integer throws JsonTypeError when asked for, while descriptive
 * members fall back to empty text, zero, false, an empty list or nullopt. Later tests build the
 * same product from its map and from its stored text, and check that copies and threads share one
 * map. The stock record is built from plain values, without JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/json_type_error.h"
#include "data/models/partner.h"
#include "data/models/product.h"
#include "data/models/stock_info.h"

using namespace corvel;

namespace {

// The parsed map is a temporary, gone before the caller reads a member, so the record has to keep
// what it needs by itself.
Product product(const char* json) {
    return Product(Json::parse(json));
}

Partner partner(const char* json) {
    return Partner(Json::parse(json));
}

}  // namespace

TEST(ProductRecord, ReadsAWellFormedProduct) {
    const Product p = product(R"({
        "id": 12, "display_name": "[A12] Chair", "name": "Chair", "barcode": "6111000000012",
        "default_code": "A12", "uom_name": "Units", "lst_price": 150, "standard_price": 80.5, "categ_id": 4,
        "product_tmpl_id": 9, "taxes_id": [1, 2], "pos_categ_ids": [3], "is_storable": true, "to_weight": false,
        "is_combo": false, "has_image": true,
        "packagings": [{"barcode": "6111000000029", "qty": 6}, {"barcode": 6111000000036}]})");
    EXPECT_EQ(p.id(), 12);
    // The name comes from display_name, although this map also has a shorter "name".
    EXPECT_EQ(p.name(), "[A12] Chair");
    EXPECT_EQ(p.barcode(), "6111000000012");
    EXPECT_EQ(p.defaultCode(), "A12");
    EXPECT_EQ(p.uomName(), "Units");
    // The JSON holds the integer 150; prices accept integers as well as decimals and come out as
    // double.
    EXPECT_EQ(p.lstPrice(), 150.0);
    EXPECT_EQ(p.standardPrice(), 80.5);
    EXPECT_EQ(p.categId(), 4);
    EXPECT_EQ(p.productTmplId(), 9);
    EXPECT_EQ(p.taxIds(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(p.posCategIds(), (std::vector<int64_t>{3}));
    EXPECT_TRUE(p.isStorable());
    EXPECT_FALSE(p.toWeight());
    EXPECT_TRUE(p.sellable());
    EXPECT_TRUE(p.hasImage());
    const auto packs = p.packagings();
    // An assertion that stops the test, since the lines below index both elements and would read
    // past the end of a shorter list.
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0].barcode(), "6111000000029");
    EXPECT_EQ(packs[0].qty(), 6.0);
    // A number where text is expected keeps its digits; a packaging without quantity stands for one unit.
    EXPECT_EQ(packs[1].barcode(), "6111000000036");
    EXPECT_EQ(packs[1].qty(), 1.0);
}

// Most values here have the wrong type for their key. The rule is fallback without conversion: the
// text "12" as a price gives 0, not 12, and nothing throws.
TEST(ProductRecord, LenientMembersOfAnOddProduct) {
    const Product p = product(R"({
        "id": 1, "display_name": false, "name": "Chair", "barcode": false, "default_code": null, "uom_name": 3,
        "lst_price": "12", "standard_price": null, "categ_id": false, "product_tmpl_id": 2,
        "taxes_id": [1, "2", 3.0, null, 4], "pos_categ_ids": false, "is_storable": 1, "to_weight": "true",
        "is_combo": true, "has_image": null})");
    EXPECT_EQ(p.name(), "Chair");
    EXPECT_EQ(p.barcode(), "");
    EXPECT_EQ(p.defaultCode(), "");
    // The number 3 is not turned into text here, unlike a packaging's barcode, which keeps the
    // digits of a number.
    EXPECT_EQ(p.uomName(), "");
    EXPECT_EQ(p.lstPrice(), 0.0);
    EXPECT_EQ(p.standardPrice(), 0.0);
    EXPECT_EQ(p.categId(), std::nullopt);
    // Elements that are not integers are dropped one by one and the rest keep their order: "2",
    // 3.0 and null go, 1 and 4 stay. Even a whole decimal such as 3.0 does not count as an id.
    EXPECT_EQ(p.taxIds(), (std::vector<int64_t>{1, 4}));
    EXPECT_TRUE(p.posCategIds().empty());
    // Only a JSON boolean can be true: the number 1 here, and the text "true" for to_weight below,
    // both read as false.
    EXPECT_FALSE(p.isStorable());
    EXPECT_FALSE(p.toWeight());
    EXPECT_TRUE(p.isCombo());
    EXPECT_FALSE(p.sellable());
    EXPECT_FALSE(p.hasImage());
    EXPECT_TRUE(p.packagings().empty());
}

// display_name wins when it is non-empty text; otherwise name is used under the same condition,
// and failing both the result is empty.
TEST(ProductRecord, NameRule) {
    struct Case {
        const char* json;
        const char* name;
    };
    const Case cases[] = {
        {R"({"display_name": "[A12] Chair", "name": "Chair"})", "[A12] Chair"},
        {R"({"display_name": "", "name": "Chair"})", "Chair"},
        {R"({"display_name": false, "name": "Chair"})", "Chair"},
        {R"({"display_name": null, "name": false})", ""},
        {R"({})", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(product(c.json).name(), c.name) << c.json;
        // The same rows go through Partner, so a change to the name rule of one record alone fails
        // here.
        EXPECT_EQ(partner(c.json).name(), c.name) << c.json;
    }
}

// A missing id, false, 3.0 and "3" are all refused: an id gets neither a default nor a conversion,
// since a made-up one could point at another record.
TEST(ProductRecord, IdentityMembersAreStrict) {
    for (const char* json : {R"({})", R"({"id": false, "product_tmpl_id": 1})", R"({"id": 3.0, "product_tmpl_id": 1})",
                             R"({"id": "3", "product_tmpl_id": 1})"}) {
        // Building the product does not check its id; the error comes from id() itself, which is
        // why the other members stay readable.
        const Product p = product(json);
        EXPECT_THROW(p.id(), JsonTypeError) << json;
        // The lenient members of such a map still read.
        EXPECT_EQ(p.name(), "") << json;
    }
    EXPECT_THROW(product(R"({"id": 1, "product_tmpl_id": false})").productTmplId(), JsonTypeError);
    EXPECT_THROW(partner(R"({"id": null})").id(), JsonTypeError);
    EXPECT_EQ(partner(R"({"id": 8})").id(), 8);
}

// No key, null, false and an empty list all mean no packagings. Anything else that is not a list
// throws, true included, and one element that is not a map refuses the whole list instead of being
// skipped.
TEST(ProductRecord, PackagingsRule) {
    struct Case {
        const char* json;
        size_t count;  // SIZE_MAX: refused
    };
    const Case cases[] = {
        {R"({})", 0},
        {R"({"packagings": null})", 0},
        {R"({"packagings": false})", 0},
        {R"({"packagings": []})", 0},
        {R"({"packagings": [{"barcode": "1"}, {}]})", 2},
        {R"({"packagings": true})", SIZE_MAX},
        {R"({"packagings": "none"})", SIZE_MAX},
        {R"({"packagings": {"barcode": "1"}})", SIZE_MAX},
        {R"({"packagings": [{"barcode": "1"}, 2]})", SIZE_MAX},
    };
    for (const Case& c : cases) {
        const Product p = product(c.json);
        if (c.count == SIZE_MAX) {
            EXPECT_THROW(p.packagings(), JsonTypeError) << c.json;
        } else {
            EXPECT_EQ(p.packagings().size(), c.count) << c.json;
        }
    }
}

// A barcode that is a number or true becomes text, so 42 gives "42", while false, null or no key
// gives empty text. A quantity must be a number: "6" falls back to 1, as null does, but 0 and -3
// are kept as given.
TEST(ProductRecord, PackagingBarcodeAndQuantity) {
    struct Case {
        const char* json;
        const char* barcode;
        double qty;
    };
    const Case cases[] = {
        {R"({"barcode": "123", "qty": 12})", "123", 12.0},
        {R"({"barcode": "123", "qty": 2.5})", "123", 2.5},
        {R"({"barcode": null, "qty": null})", "", 1.0},
        {R"({})", "", 1.0},
        {R"({"barcode": 42, "qty": "6"})", "42", 1.0},
        {R"({"barcode": false, "qty": 0})", "", 0.0},
        {R"({"barcode": true})", "true", 1.0},
        {R"({"barcode": "x", "qty": -3})", "x", -3.0},
    };
    for (const Case& c : cases) {
        const ProductPackaging pack(Json::parse(c.json));
        EXPECT_EQ(pack.barcode(), c.barcode) << c.json;
        EXPECT_EQ(pack.qty(), c.qty) << c.json;
    }
}

// pricing() gathers the values a price needs under the members' own rules: both ids strict,
// category and prices lenient.
TEST(ProductRecord, Pricing) {
    const PricingProduct full =
        product(R"({"id": 12, "product_tmpl_id": 9, "categ_id": 4, "lst_price": 150, "standard_price": 80.5})")
            .pricing();
    EXPECT_EQ(full.id, 12);
    EXPECT_EQ(full.productTmplId, 9);
    EXPECT_EQ(full.categId, 4);
    EXPECT_EQ(full.listPrice, 150.0);
    EXPECT_EQ(full.standardPrice, 80.5);

    // With both ids valid, odd values elsewhere do not throw: a false category gives nullopt, and
    // the null and "3" prices give 0.
    const PricingProduct odd =
        product(R"({"id": 1, "product_tmpl_id": 2, "categ_id": false, "lst_price": null, "standard_price": "3"})")
            .pricing();
    EXPECT_EQ(odd.categId, std::nullopt);
    EXPECT_EQ(odd.listPrice, 0.0);
    EXPECT_EQ(odd.standardPrice, 0.0);

    // Each of these maps spoils one of the two ids: the template id missing, the id a decimal, the
    // template id false. One bad id is enough to refuse the whole result.
    EXPECT_THROW(product(R"({"id": 1})").pricing(), JsonTypeError);
    EXPECT_THROW(product(R"({"id": 1.0, "product_tmpl_id": 2})").pricing(), JsonTypeError);
    EXPECT_THROW(product(R"({"id": 1, "product_tmpl_id": false})").pricing(), JsonTypeError);
}

TEST(ProductRecord, CopiesShareTheMapAndOutliveTheSource) {
    Json map = Json::parse(R"({"id": 5, "name": "Tea"})");
    const Product first(map);
    // Changed after the product was built: the product must hold its own map, so it still reads
    // "Tea".
    map["name"] = "Coffee";
    const Product second = first;
    EXPECT_EQ(second.name(), "Tea");
    // Addresses are compared, not contents: copying a product must share the one map, and an equal
    // duplicate would fail here.
    EXPECT_EQ(&first.data(), &second.data());
}

// A product read back from its stored text keeps only the text and what the catalogue indexes, and reads its map
// again when asked: every member, error and index field must come out as from the map itself.
TEST(ProductRecord, AProductKeptAsItsTextReadsLikeItsMap) {
    // The texts run from a well-formed product through wrong types and refused ids to an empty
    // map, and end with a list, which is no map at all.
    const char* texts[] = {
        R"({"id": 12, "display_name": "[A12] Chaise été", "name": "Chaise", "barcode": "6111000000012",
            "default_code": "A12", "uom_name": "Units", "lst_price": 150, "standard_price": 80.5, "categ_id": 4,
            "product_tmpl_id": 9, "taxes_id": [1, 2], "pos_categ_ids": [3, "4", 5], "is_storable": true,
            "packagings": [{"barcode": "6111000000029", "qty": 6}, {"barcode": 6111000000036}]})",
        R"({"id": 1, "display_name": false, "name": "Chair", "barcode": false, "default_code": null, "uom_name": 3,
            "lst_price": "12", "categ_id": false, "product_tmpl_id": 2, "taxes_id": [1, "2", 3.0, null, 4],
            "pos_categ_ids": false, "is_combo": true, "packagings": [{"barcode": "1"}, 2]})",
        R"({"id": 3.0, "product_tmpl_id": 1, "display_name": "", "name": "x", "packagings": true})",
        R"({"id": "3", "product_tmpl_id": false, "barcode": "", "default_code": "", "packagings": {"barcode": "1"}})",
        R"({})",
        R"([1, 2])",
    };
    // Gives the message of the JsonTypeError thrown by the read, or empty text if none was.
    // Comparing two results thus checks both whether each side throws and that the messages agree.
    // Any other exception passes through and fails the test.
    const auto thrown = [](auto&& read) -> std::string {
        try {
            read();
        } catch (const JsonTypeError& e) {
            return e.what();
        }
        return {};
    };
    for (const char* text : texts) {
        const Json map = Json::parse(text);
        const Product given(map);
        // This constructor takes the text and its map together; the two must describe the same
        // product, so the map is parsed from that very text.
        const Product stored(std::string(text), map);
        EXPECT_EQ(stored.data(), map) << text;
        // The list [1, 2] has no members to read, so for it only the data and the index fields are
        // compared.
        if (map.is_object()) {
            EXPECT_EQ(thrown([&] { (void)stored.id(); }), thrown([&] { (void)given.id(); })) << text;
            // Values are compared only when id() does not throw; otherwise the exception would
            // leave the test before the remaining checks.
            if (thrown([&] { (void)given.id(); }).empty()) {
                EXPECT_EQ(stored.id(), given.id()) << text;
            }
            EXPECT_EQ(stored.name(), given.name()) << text;
            EXPECT_EQ(stored.barcode(), given.barcode()) << text;
            EXPECT_EQ(stored.lstPrice(), given.lstPrice()) << text;
            EXPECT_EQ(stored.taxIds(), given.taxIds()) << text;
            EXPECT_EQ(stored.sellable(), given.sellable()) << text;
            EXPECT_EQ(thrown([&] { (void)stored.packagings(); }), thrown([&] { (void)given.packagings(); })) << text;
            EXPECT_EQ(thrown([&] { (void)stored.pricing(); }), thrown([&] { (void)given.pricing(); })) << text;
        }
        // Read for every text, even those whose id() throws or that are not maps: the index fields
        // must come out without an error.
        const ProductIndexFields& a = stored.indexFields();
        const ProductIndexFields& b = given.indexFields();
        EXPECT_EQ(a.id, b.id) << text;
        EXPECT_EQ(a.combo, b.combo) << text;
        EXPECT_EQ(a.name, b.name) << text;
        EXPECT_EQ(a.barcode, b.barcode) << text;
        EXPECT_EQ(a.reference, b.reference) << text;
        EXPECT_EQ(a.posCategIds, b.posCategIds) << text;
        ASSERT_EQ(a.packagings.size(), b.packagings.size()) << text;
    }

    // The fields the catalogue reads, against the product's own rules.
    const Product full(Json::parse(texts[0]));
    EXPECT_EQ(full.indexFields().id, 12);
    EXPECT_EQ(full.indexFields().name, "[A12] Chaise été");
    EXPECT_EQ(full.indexFields().reference, "A12");
    // The text "4" is dropped from [3, "4", 5], as in the lists of ids read through the product.
    EXPECT_EQ(full.indexFields().posCategIds, (std::vector<int64_t>{3, 5}));
    EXPECT_EQ(full.indexFields().packagings.size(), 2u);
    const Product odd(Json::parse(texts[1]));
    EXPECT_TRUE(odd.indexFields().combo);
    EXPECT_EQ(odd.indexFields().name, "Chair");
    EXPECT_TRUE(odd.indexFields().barcode.empty());
    // Packagings that are not all maps are refused whole, as Product::packagings refuses them.
    EXPECT_TRUE(odd.indexFields().packagings.empty());
    // The id 3.0, which id() refuses with an exception, is simply absent from the index fields.
    EXPECT_EQ(Product(Json::parse(texts[2])).indexFields().id, std::nullopt);
}

// The map of a product kept as text is read on first use; threads asking at once all get the one map.
TEST(ProductRecord, AStoredProductIsReadOnceWhateverTheThreads) {
    const std::string text = R"({"id": 5, "name": "Tea", "taxes_id": [1]})";
    const Product stored(text, Json::parse(text));
    // One slot per thread, all made before the threads start: each writes only its own element, so
    // no lock is needed and the vector never moves.
    std::vector<const Json*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        // Each thread asks through a temporary copy of its own. The pointer stays valid after that
        // copy is gone only because the map is shared with the stored product. The index is
        // captured by value, as the loop goes on changing it.
        threads.emplace_back([&, t] { seen[t] = &Product(stored).data(); });
    }
    // Joined before the slots are read, so that every write is done and visible; destroying a
    // thread not yet joined would also end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const Json* map : seen) {
        EXPECT_EQ(map, &stored.data());
    }
    EXPECT_EQ(stored.name(), "Tea");
}

TEST(PartnerRecord, ReadsItsMembers) {
    const Partner p = partner(R"({
        "id": 7, "display_name": "Atlas SARL, Karim", "name": "Karim", "phone": "", "mobile": "+212600000000",
        "email": "karim@example.com", "vat": "MA123", "street": "12 rue des Fleurs", "street2": "  ",
        "zip": "20000", "city": "Casablanca", "country_name": "Morocco", "pricelist_id": 2,
        "fiscal_position_id": false})");
    EXPECT_EQ(p.name(), "Atlas SARL, Karim");
    // An empty phone counts as none, so the mobile number is given instead.
    EXPECT_EQ(p.phone(), "+212600000000");
    EXPECT_EQ(p.email(), "karim@example.com");
    EXPECT_EQ(p.vat(), "MA123");
    EXPECT_EQ(p.city(), "Casablanca");
    // The blank second street leaves no line, and zip and city share one: five filled address keys
    // at most make four lines.
    EXPECT_EQ(p.addressLines(), (QStringList{"12 rue des Fleurs", "20000 Casablanca", "Morocco"}));
    EXPECT_EQ(p.pricelistId(), 2);
    EXPECT_EQ(p.fiscalPositionId(), std::nullopt);
    const Partner bare = partner(R"({"id": 8, "pricelist_id": 2.0})");
    EXPECT_EQ(bare.email(), "");
    EXPECT_TRUE(bare.addressLines().isEmpty());
    // An optional id written as 2.0 reads as absent and does not throw, unlike the partner's own
    // id.
    EXPECT_EQ(bare.pricelistId(), std::nullopt);
}

// The phone is taken if it is non-empty text, then the mobile, then empty text. The number 522 is
// not converted, so with no mobile it gives nothing.
TEST(PartnerRecord, PhoneRule) {
    struct Case {
        const char* json;
        const char* phone;
    };
    const Case cases[] = {
        {R"({"phone": "0522", "mobile": "0611"})", "0522"},
        {R"({"phone": "", "mobile": "0611"})", "0611"},
        {R"({"phone": false, "mobile": "0611"})", "0611"},
        {R"({"phone": false, "mobile": false})", ""},
        {R"({"phone": 522})", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(partner(c.json).phone(), c.phone) << c.json;
    }
}

// Lines follow the order street, second street, zip with city, country, and those empty, blank or
// not text are left out. Zip and city are joined by a space only when both are there: "10000" with
// a false city gives "10000", with no trailing space.
TEST(PartnerRecord, AddressLinesRule) {
    struct Case {
        const char* json;
        QStringList lines;
    };
    const Case cases[] = {
        {R"({"city": "Rabat"})", {"Rabat"}},
        {R"({"zip": "10000", "city": "Rabat"})", {"10000 Rabat"}},
        {R"({"zip": "10000", "city": false})", {"10000"}},
        {R"({"street": "1 av. Hassan II", "street2": false, "country_name": "Morocco"})",
         {"1 av. Hassan II", "Morocco"}},
        {R"({"street": " ", "street2": "\t", "zip": "", "city": "", "country_name": null})", {}},
        {R"({"street": "a", "street2": "b", "zip": "c", "city": "d", "country_name": "e"})", {"a", "b", "c d", "e"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(partner(c.json).addressLines(), c.lines) << c.json;
    }
}

TEST(StockInfoRecord, KeepsItsFields) {
    // A fixed time in UTC, so the comparison does not depend on the time zone of the machine.
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    // The three quantities differ, so two swapped fields would show, and the negative free
    // quantity must come back as it is, not raised to zero.
    const StockInfo s(4, 10.5, 8.0, -1.0, at);
    EXPECT_EQ(s.productId(), 4);
    EXPECT_EQ(s.qtyAvailable(), 10.5);
    EXPECT_EQ(s.virtualAvailable(), 8.0);
    EXPECT_EQ(s.freeQty(), -1.0);
    EXPECT_EQ(s.updatedAt(), at);
}
