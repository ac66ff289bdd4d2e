/*
 * Tests Catalog, which turns parsed products into an index answering four questions: which
 * products are sellable and in what order, which one has an id, which ones match typed words, and
 * which one a scanned code means. Most tests query the fixture built by shop(), whose odd entries
 * drive many of the expectations, so changing one product there can shift several tables. The
 * barcode collision and large catalogue tests build their own products instead. Tables of cases
 * run through one loop per test, with the query or code printed on failure.
 */
#include <gtest/gtest.h>

#include "domain/pos/catalog.h"

using namespace corvel;

namespace {

Product product(const char* json) {
    return Product(Json::parse(json));
}

// Keeps the input order, so comparing two id lists checks the ranking as well as which products
// were found.
std::vector<int64_t> ids(const std::vector<Product>& products) {
    std::vector<int64_t> result;
    for (const Product& p : products) {
        result.push_back(p.id());
    }
    return result;
}

// A small shop: French and Arabic names, references, barcodes, packagings and one combo.
Catalog shop() {
    // Several entries hold values of an unexpected type, and the tests below rely on them: product
    // 7 has a string id, product 2 has false for both codes, products 3 and 8 have packagings that
    // are no list, and product 5 has the floating category 1.0.
    return Catalog({
        product(R"({"id": 1, "product_tmpl_id": 1, "display_name": "Pain au chocolat", "default_code": "PAC-1",
                    "barcode": "3012345678901", "pos_categ_ids": [1],
                    "packagings": [{"barcode": "3012345678918", "qty": 6}, {"barcode": 30123, "qty": 0},
                                   {"barcode": "PACK-NEG", "qty": -2}, {"barcode": "PACK-NOQTY"},
                                   {"barcode": "", "qty": 4}, {"qty": 4}]})"),
        product(R"({"id": 2, "product_tmpl_id": 2, "display_name": "Éclair au café", "default_code": false,
                    "barcode": false, "pos_categ_ids": [2]})"),
        product(R"({"id": 3, "product_tmpl_id": 3, "display_name": "", "name": "Croissant", "default_code": "ABC-12",
                    "pos_categ_ids": [1, 2], "packagings": false})"),
        product(R"({"id": 4, "product_tmpl_id": 4, "display_name": "حَلِيب طازج", "barcode": "6281000000019",
                    "pos_categ_ids": [3]})"),
        product(R"({"id": 5, "product_tmpl_id": 5, "display_name": "عـسل أصلي", "pos_categ_ids": [3, 1.0]})"),
        product(R"({"id": 6, "product_tmpl_id": 6, "display_name": "Menu midi", "is_combo": true,
                    "barcode": "COMBO1", "default_code": "MENU"})"),
        product(R"({"id": "7", "product_tmpl_id": 7, "display_name": "Broken", "barcode": "BROKEN"})"),
        product(R"({"id": 8, "product_tmpl_id": 8, "display_name": "Baguette", "barcode": "BAG",
                    "packagings": 12})"),
    });
}

}  // namespace

TEST(Catalog, Normalize) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Case, accents, ligatures, white space and Arabic marks are all folded by one call. A word
    // between two lone tatweels must come back without outer spaces, so trimming has to see the
    // text after the tatweels are gone.
    const Case cases[] = {
        {"Éclair", "eclair"},
        {"eclair", "eclair"},
        {"  Pain  au   chocolat ", "pain au chocolat"},
        {"CRÈME BRÛLÉE à l'ÂTRE", "creme brulee a l'atre"},
        {"Ça, Noël, Ÿvette, Ñandú, Ãçí", "ca, noel, yvette, nandu, aci"},
        {"Œuf Æther", "oeuf aether"},
        {"tab\tnew\nline\u00a0nbsp", "tab new line nbsp"},
        {"", ""},
        {" \t\n ", ""},
        // Harakat, tatweel, hamza and madda forms of alif, ta marbuta, alif maqsura.
        {"حَلِيبٌ", "حليب"},
        {"عـــسل", "عسل"},
        {"أرز إناء آخر", "ارز اناء اخر"},
        {"مدرسة مستشفى", "مدرسه مستشفي"},
        {"ـ حليب ـ", "حليب"},
        {"Café قَهْوَة", "cafe قهوه"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Catalog::normalize(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(Catalog, SellableProductsInNameOrder) {
    const Catalog catalog = shop();
    // Combos and products without an integer id are not indexed; "é" sorts after plain letters.
    EXPECT_EQ(catalog.length(), 6u);
    // Baguette, Croissant, Pain au chocolat, Éclair, then the Arabic names. Sorting on the
    // normalised text would put "eclair" before "pain", so the order comes from the name with its
    // accents kept.
    EXPECT_EQ(ids(catalog.products()), (std::vector<int64_t>{8, 3, 1, 2, 4, 5}));
    // A null query filters nothing and keeps catalogue order.
    EXPECT_EQ(ids(catalog.search(QString())), (std::vector<int64_t>{8, 3, 1, 2, 4, 5}));
    // Product 3 has an empty display_name, so its name field is used instead.
    EXPECT_EQ(catalog.byId(3)->name(), QStringLiteral("Croissant"));
    EXPECT_FALSE(catalog.byId(6).has_value());
    EXPECT_FALSE(catalog.byId(7).has_value());
    EXPECT_FALSE(catalog.byId(99).has_value());

    // A default-constructed catalogue has to answer every lookup with an empty result rather than
    // fail.
    EXPECT_EQ(Catalog().length(), 0u);
    EXPECT_TRUE(Catalog().search(QStringLiteral("pain")).empty());
    EXPECT_FALSE(Catalog().matchCode(QStringLiteral("BAG")).has_value());
}

TEST(Catalog, TokenSearch) {
    using Set = std::unordered_set<int64_t>;
    // A product matches when every word of the query occurs in its searchable text, in any order,
    // so "choc pain" finds product 1 and "pain xyz" finds nothing. Words match inside other words
    // too: "a" finds Baguette.
    struct Case {
        const char* query;
        // No value means no category filter, while an empty set is a filter that nothing passes.
        // With several categories, sharing one is enough: {2, 3} keeps product 3, which is in 1
        // and 2.
        std::optional<Set> categories;
        // Cuts the list after ordering: "a" matches 8, 3, 1, 2 and a limit of 2 leaves 8, 3. Zero
        // gives an empty result, not an unlimited one.
        int limit;
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        {"choc pain", {}, 400, {1}},
        {"  PAIN   Choc ", {}, 400, {1}},
        {"ECLAIR café", {}, 400, {2}},
        {"au", {}, 400, {1, 2}},
        {"au au", {}, 400, {1, 2}},
        {"pac-1", {}, 400, {1}},  // internal reference
        {"abc-12", {}, 400, {3}},
        {"30123456", {}, 400, {1}},      // product barcode
        {"3012345678918", {}, 400, {}},  // packaging barcodes are not searchable
        {"حليب", {}, 400, {4}},
        {"طازج حَلِيب", {}, 400, {4}},
        {"اصلي عسل", {}, 400, {5}},
        {"عـسل", {}, 400, {5}},
        {"menu", {}, 400, {}},  // combo
        {"broken", {}, 400, {}},
        {"pain xyz", {}, 400, {}},
        {"a", {}, 400, {8, 3, 1, 2}},
        {"a", {}, 2, {8, 3}},
        {"", {}, 3, {8, 3, 1}},
        {"", {}, 0, {}},
        {"", Set{1}, 400, {3, 1}},  // 1.0 is no category id
        {"", Set{2, 3}, 400, {3, 2, 4, 5}},
        {"عسل", Set{3}, 400, {5}},
        {"pain", Set{2}, 400, {}},
        {"", Set{}, 400, {}},
    };
    const Catalog catalog = shop();
    for (const Case& c : cases) {
        EXPECT_EQ(ids(catalog.search(QString::fromUtf8(c.query), c.categories, c.limit)), c.expected)
            << c.query << " limit " << c.limit;
    }
}

TEST(Catalog, CodeMatches) {
    struct Case {
        const char* code;
        int64_t product;  // 0: no match
        // Units that one scan adds: 1 for a product's own barcode or reference, and the
        // packaging's qty when that is positive, such as 6 for 3012345678918.
        double quantity;
    };
    // Outer white space is ignored, but the whole code must match, unlike in search: 301234567890
    // lacks the last digit of product 1's barcode and finds nothing. "bag" fails because Baguette
    // has only a barcode, and case is ignored for references alone.
    const Case cases[] = {
        {"3012345678901", 1, 1}, {" 3012345678901\t", 1, 1},
        {"3012345678918", 1, 6}, {"30123", 1, 1},  // a number read as text; quantity 0 scans as one unit
        {"PACK-NEG", 1, 1},                        // so does a negative quantity
        {"PACK-NOQTY", 1, 1},                      // and a missing one
        {"ABC-12", 3, 1},                          // references ignore case
        {"abc-12", 3, 1},        {"pac-1", 1, 1},
        {"6281000000019", 4, 1}, {"bag", 0, 0},  // barcodes match exactly
        {"BAG", 8, 1},                           // unreadable packagings cost only themselves
        {"COMBO1", 0, 0},        {"MENU", 0, 0},
        {"BROKEN", 0, 0},        {"", 0, 0},
        {"   ", 0, 0},           {"301234567890", 0, 0},
    };
    const Catalog catalog = shop();
    for (const Case& c : cases) {
        const std::optional<CodeMatch> match = catalog.matchCode(QString::fromUtf8(c.code));
        // Leaves the row here, because an empty match has no product or quantity to compare.
        if (c.product == 0) {
            EXPECT_FALSE(match.has_value()) << c.code;
            continue;
        }
        // An assertion that ends the test, since the next lines dereference the optional and that
        // is undefined when it is empty.
        ASSERT_TRUE(match.has_value()) << c.code;
        EXPECT_EQ(match->product.id(), c.product) << c.code;
        EXPECT_DOUBLE_EQ(match->quantity, c.quantity) << c.code;
    }
}

TEST(Catalog, ProductBarcodesWinOverPackagings) {
    // In name order: Alpha, Bravo, Charlie. Alpha's packaging carries Bravo's barcode and Charlie's packaging
    // carries Alpha's: neither packaging shadows the product, whichever comes first.
    const Catalog catalog({
        product(R"({"id": 30, "product_tmpl_id": 30, "name": "Charlie", "barcode": "C",
                    "packagings": [{"barcode": "A", "qty": 10}, {"barcode": "PC", "qty": 3}]})"),
        product(R"({"id": 20, "product_tmpl_id": 20, "name": "Bravo", "barcode": "B",
                    "packagings": [{"barcode": "PC", "qty": 5}]})"),
        product(R"({"id": 10, "product_tmpl_id": 10, "name": "Alpha", "barcode": "A",
                    "packagings": [{"barcode": "B", "qty": 12}]})"),
        // A later product with a taken id replaces the earlier one in the id lookup.
        product(R"({"id": 10, "product_tmpl_id": 11, "name": "Alpha bis"})"),
    });
    // Charlie's packaging also carries "A", with 10 units, so the quantity of 1 below is what
    // shows that the product's own barcode answered.
    EXPECT_EQ(catalog.matchCode(QStringLiteral("A"))->product.id(), 10);
    EXPECT_DOUBLE_EQ(catalog.matchCode(QStringLiteral("A"))->quantity, 1);
    EXPECT_EQ(catalog.matchCode(QStringLiteral("B"))->product.id(), 20);
    EXPECT_DOUBLE_EQ(catalog.matchCode(QStringLiteral("B"))->quantity, 1);
    // Between packagings the first in catalogue order keeps the code.
    EXPECT_EQ(catalog.matchCode(QStringLiteral("PC"))->product.id(), 20);
    // Bravo's 5 and not Charlie's 3, although Charlie was passed in first: precedence follows name
    // order, not input order.
    EXPECT_DOUBLE_EQ(catalog.matchCode(QStringLiteral("PC"))->quantity, 5);
    EXPECT_EQ(catalog.byId(10)->productTmplId(), 11);
    // Both products with id 10 stay in the list; only the id lookup is limited to one of them.
    EXPECT_EQ(catalog.length(), 4u);
}

TEST(Catalog, CopiesShareTheIndex) {
    const Catalog original = shop();
    const Catalog copy = original;
    // Compares addresses, not contents: a copy must hand out the very same vector instead of
    // duplicating the products.
    EXPECT_EQ(&copy.products(), &original.products());
}

TEST(Catalog, LargeCatalogueKeepsNameOrderAndLookups) {
    // Enough products for the index to be read in slices; few distinct names, so ties cross the slices.
    const char* names[] = {"Pain", "pain", "Éclair", "eclair", "Zèbre", "Ab",
                           "ab",   "حليب", "عسل",    "A",      "",      "Brioche x"};
    std::vector<Product> products;
    // As 7 and 12 share no factor, (i * 7) % 12 runs through all twelve names in every twelve
    // products. Every fifth product also gets a suffix from 0 to 2, and every 97th is a combo that
    // the index must leave out.
    for (int i = 1; i <= 20'000; ++i) {
        Json map = {
            {"id", i},
            {"product_tmpl_id", i},
            {"display_name", std::string(names[(i * 7) % 12]) + (i % 5 == 0 ? " " + std::to_string(i % 3) : "")},
            {"barcode", "B" + std::to_string(i)},
            {"default_code", "R-" + std::to_string(i)},
            {"is_combo", i % 97 == 0},
            {"pos_categ_ids", Json::array({i % 4})}};
        products.emplace_back(std::move(map));
    }
    const Catalog catalog(products);

    std::vector<Product> expected;
    for (const Product& p : products) {
        if (p.sellable()) {
            expected.push_back(p);
        }
    }
    // Builds the reference order independently of the index. Names such as "Pain" and "pain" tie
    // once lower-cased, and the stable sort keeps them in input order, so the index has to
    // preserve that order as well.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Product& a, const Product& b) { return a.name().toLower() < b.name().toLower(); });
    ASSERT_EQ(catalog.length(), expected.size());
    EXPECT_EQ(ids(catalog.products()), ids(expected));

    EXPECT_EQ(catalog.byId(12'345)->id(), 12'345);
    // 97 is the first multiple of 97, hence a combo and absent.
    EXPECT_FALSE(catalog.byId(97).has_value());
    EXPECT_EQ(catalog.matchCode(QStringLiteral("B19999"))->product.id(), 19'999);
    EXPECT_EQ(catalog.matchCode(QStringLiteral("r-7"))->product.id(), 7);
    std::vector<int64_t> wanted;
    for (const Product& p : expected) {
        // The prefix fits 1234 and 12340 to 12349; category 2 then keeps the ids that leave 2 when
        // divided by 4. Walking the sorted list puts the wanted ids in catalogue order.
        if (p.defaultCode().startsWith(QStringLiteral("R-1234")) && p.posCategIds() == std::vector<int64_t>{2}) {
            wanted.push_back(p.id());
        }
    }
    EXPECT_EQ(wanted.size(), 3u);  // 1234, 12342, 12346
    EXPECT_EQ(ids(catalog.search(QStringLiteral("r-1234"), std::unordered_set<int64_t>{2})), wanted);
}
