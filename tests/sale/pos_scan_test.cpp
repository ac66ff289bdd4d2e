// Scanning and the search field through the sale controller: the barcode rules, the typed quantity forms, the
// notices, the sounds and the permissions the forms ask; the product grid's list.

#include <gtest/gtest.h>

#include "core/fmt.h"
#include "core/text_limits.h"
#include "support/app/sale_till.h"
#include "support/app/scan_fixtures.h"
#include "support/run_task.h"

namespace corvel::test {
namespace {

// The codes are 13 digits long and the last is the EAN-13 check digit, so changing any other digit
// means working it out again. For 2100003007506 the digits weighted 1, 3, 1, 3 and so on add up to
// 34, and 6 brings that to the next ten.
const char* const kThe = "3760000000024";          // product 2
const char* const kPommesBase = "2100003000002";   // product 3, weighed; also a weight of 0
const char* const kPommes750 = "2100003007506";    // 0.750 kg
// The scanned label carries 01234 where product 6's own barcode in the catalogue has zeros, so the
// two strings differ and the product is found through the nomenclature's rule, not by equality.
const char* const kFromage1234 = "2300006012341";  // product 6 at 12.34
// Built like the weighed codes above, but for item 00008, which no product of this shop carries.
const char* const kUnknownWeighed = "2100008005002";

// The shop each test here sells from: the stock SaleShop products plus a weighed label, a priced
// label and a category tree. Ids follow the list, so products[n] is product n + 1; keep that
// order, since the expected carts name products by id.
SaleTillOptions scanShop(bool sounds = true) {
    SaleTillOptions options;
    options.settings = AppSettings().copyWith({.scanSounds = sounds});
    options.changeBoot = [](Json& boot) {
        boot["barcode_nomenclature"] = shopNomenclature();
        // Categories 1, 2 and 3 form a chain, and 4 is a second root. Product 2 hangs on the
        // deepest one, so showing it under category 1 takes a walk of the whole chain and not just
        // of the direct children.
        boot["pos_categories"] = Json::parse(R"([{"id": 1, "name": "Food", "parent_id": false},
            {"id": 2, "name": "Drinks", "parent_id": 1}, {"id": 3, "name": "Hot", "parent_id": 2},
            {"id": 4, "name": "Other", "parent_id": false}])");
    };
    std::vector<Json> products = SaleShop::products();
    products[1]["barcode"] = kThe;
    products[1]["pos_categ_ids"] = Json::array({3});
    products[2]["barcode"] = kPommesBase;
    products[0]["pos_categ_ids"] = Json::array({1});
    // Product 4 is put in category 1 on purpose: it must stay out of the grid even when its own
    // category is chosen.
    products[3]["pos_categ_ids"] = Json::array({1});
    products[4]["pos_categ_ids"] = Json::array({4});
    Json fromage = SaleShop::product(6, "Fromage", 0);
    fromage["barcode"] = "2300006000003";
    products.push_back(fromage);
    options.products = products;
    return options;
}

// The cart as "product x qty", with "@price" for a manual price and "%discount"; the selected line starred.
std::string describe(const Cart& cart) {
    // The lines keep the cart's order, joined by one space: 15 % off a selected second line reads
    // "1x1 2x1%15*". As price and discount are written only when present, a plain "2x1*" also
    // proves that the line has neither.
    std::string out;
    for (const CartLine& l : cart.lines) {
        if (!out.empty()) {
            out += ' ';
        }
        out += std::to_string(l.product.id()) + "x" + Fmt::qty(l.qty, QStringLiteral("en")).toStdString();
        if (l.manualPrice) {
            out += "@" + Fmt::number(QStringLiteral("en"), *l.manualPrice).toStdString();
        }
        if (l.discount != 0) {
            out += "%" + Fmt::number(QStringLiteral("en"), l.discount, 0).toStdString();
        }
        if (cart.selectedUuid == l.uuid) {
            out += "*";
        }
    }
    return out;
}

// Each case gets a till of its own, so no cart, notice or sound carries over to the next, and its
// return value, cart, notice, sounds, permissions asked and remaining search text are all
// compared.
TEST(PosScan, BarcodeRulesAndTypedForms) {
    using Setup = std::function<void(SaleTill&)>;
    const Setup empty = [](SaleTill&) {};
    const Setup oneThe = [](SaleTill& t) { t.pos().addProduct(t.productById(2)); };
    // Selecting the first line separates "last line" from "selected line": the discount must land
    // on product 2 and take the selection with it.
    const Setup cafeThenTheFirstSelected = [](SaleTill& t) {
        t.pos().addProduct(t.productById(1));
        t.pos().addProduct(t.productById(2));
        t.pos().selectLine(t.lineAt(0));
    };
    struct Case {
        const char* name;
        Setup setup;
        bool typed;  // submitSearch, else scan
        QString text;
        // Passed to scan only; a typed case carries its quantity in its text.
        double factor;
        // For a scan, true goes with the "ok" sound and false with "error". For the search field,
        // true means the text was dealt with, even when the code proved unknown; false is the word
        // with several hits, which stays in the field.
        bool result;
        std::string cart;
        const char* notice;  // "" for none
        std::vector<std::string> sounds;
        std::vector<Perm> asked;
        // Text left in the search field afterwards. It is empty except for the ambiguous word,
        // which stays without its outer spaces: " a " becomes "a".
        QString query = QString();
    };
    // A weight label sets the quantity by itself, so 0.750 kg with a factor of 3 stays 0.75 and
    // does not become 2.25, whether the factor is scanned or typed as "3*". A price label sets
    // only the price, so the same factor gives 3 at 12.34.
    const std::vector<Case> cases{
        {"product barcode", empty, false, kThe, 1, true, "2x1*", "", {"ok"}, {}},
        {"weight barcode ignores the factor", empty, false, kPommes750, 3, true, "3x0.75*", "", {"ok"}, {}},
        {"price barcode keeps the factor", empty, false, kFromage1234, 3, true, "6x3@12.34*", "", {"ok"}, {}},
        {"discount goes to the last line",
         cafeThenTheFirstSelected,
         false,
         "2215",
         1,
         true,
         "1x1 2x1%15*",
         "",
         {"ok"},
         {}},
        {"discount on an empty cart", empty, false, "2215", 1, false, "", "pos.msg_no_line", {"error"}, {}},
        {"cashier badge", empty, false, "0410000000014", 1, false, "", "pos.msg_cashier_badge", {"error"}, {}},
        {"badge of no known customer",
         empty,
         false,
         "0420000000099",
         1,
         true,
         "",
         "pos.msg_unknown_customer_barcode",
         {"ok"},
         {}},
        {"alias", empty, false, "ALIAS2", 1, true, "2x1*", "", {"ok"}, {}},
        {"weight barcode of no product",
         empty,
         false,
         kUnknownWeighed,
         1,
         false,
         "",
         "pos.msg_unknown_barcode",
         {"error"},
         {}},
        {"zero weight", empty, false, kPommesBase, 1, false, "", "pos.msg_unknown_barcode", {"error"}, {}},
        {"scanned return asks", empty, false, kThe, -1, true, "2x-1*", "", {"ok"}, {Perm::returnLine}},
        {"*5", oneThe, true, "*5", 1, true, "2x5*", "", {}, {}},
        {"*0 removes the line", oneThe, true, "* 0", 1, true, "", "", {}, {Perm::removeLine}},
        {"*-1 makes a return", oneThe, true, "*-1", 1, true, "2x-1*", "", {}, {Perm::returnLine}},
        {"*5 without a line", empty, true, "*5", 1, true, "", "pos.msg_no_line", {}, {}},
        {"3*CODE", empty, true, QStringLiteral("3*") + kThe, 1, true, "2x3*", "", {"ok"}, {}},
        {"-2*CODE", empty, true, QStringLiteral("-2 * ") + kThe, 1, true, "2x-2*", "", {"ok"}, {Perm::returnLine}},
        {"3*weight barcode", empty, true, QStringLiteral("3*") + kPommes750, 1, true, "3x0.75*", "", {"ok"}, {}},
        {"a word with one hit", empty, true, "savon", 1, true, "5x1*", "", {}, {}},
        {"a word with several hits", empty, true, " a ", 1, false, "", "", {}, {}, QStringLiteral("a")},
        {"unknown 13-digit code", empty, true, "9999999999994", 1, true, "", "pos.msg_unknown_barcode", {"error"}, {}},
        {"unknown code with a quantity",
         empty,
         true,
         "2*nothing",
         1,
         true,
         "",
         "pos.msg_unknown_barcode",
         {"error"},
         {}},
    };
    for (const bool sounds : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (sounds ? "" : ", sounds off"));
            SaleTill till(scanShop(sounds));
            till.start();
            PosController& pos = till.pos();
            std::vector<Perm> asked;
            // Grants everything at once but notes what was asked, so the carts show the result of
            // a granted permission and a missing or needless question still fails the case.
            pos.setGuard([&](std::optional<Perm> perm, std::function<void()> action) {
                asked.push_back(*perm);
                action();
            });
            c.setup(till);
            // Taken after the setup, so a notice already on screen by then is not counted as the
            // case's own.
            const auto before = pos.state().message();
            const bool result = c.typed ? pos.submitSearch(c.text) : pos.scan(c.text, c.factor);
            till.settle();
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(describe(till.cart()), c.cart);
            const auto& message = pos.state().message();
            EXPECT_EQ(message != before ? message->key.toStdString() : std::string(), c.notice);
            // Turning sounds off must silence the till and change nothing else: the other
            // expectations are the same in both rounds.
            EXPECT_EQ(till.app.sound.played, sounds ? c.sounds : std::vector<std::string>());
            EXPECT_EQ(asked, c.asked);
            EXPECT_EQ(pos.state().query(), c.query);
        }
    }
}

// No guard is set for the first half, and the one set later never runs its action. submitSearch
// returns true in both, so only the cart shows that nothing was done.
TEST(PosScan, UnknownCodesAndGuards) {
    SaleTill till(scanShop());
    till.start();
    PosController& pos = till.pos();
    EXPECT_TRUE(pos.submitSearch(QStringLiteral("9999999999994")));
    EXPECT_EQ(pos.lastUnknownCode(), QStringLiteral("9999999999994")) << "offered to the product creation";

    // Nobody to ask: what needs a permission does not happen.
    EXPECT_TRUE(pos.submitSearch(QStringLiteral("-1*") + kThe));
    EXPECT_TRUE(till.cart().isEmpty());
    EXPECT_TRUE(till.app.logger.contains(LogLevel::warning, QStringLiteral("Refused without a permission guard")));

    // A guard that refuses leaves the line as it was.
    pos.setGuard([](std::optional<Perm>, std::function<void()>) {});
    pos.addProduct(till.productById(2));
    EXPECT_TRUE(pos.submitSearch(QStringLiteral("*0")));
    EXPECT_EQ(describe(till.cart()), "2x1*");

    // Scanning while selling is not possible.
    SaleTill closed(scanShop());
    EXPECT_FALSE(closed.pos().scan(QString::fromLatin1(kThe), 1)) << "no catalogue yet";
    EXPECT_EQ(closed.app.sound.played, std::vector<std::string>{"error"});
}

// A product withheld because one of its saved taxes cannot be read is not sold; its code says so and why, instead
// of passing for an unknown code (which would offer to create the product again).
TEST(PosScan, TheCodeOfAWithheldProductSaysWhyItSellsNothing) {
    SaleTillOptions options = scanShop();
    options.products[1]["taxes_id"] = Json::array({2});
    // The earlier hook is copied before options.changeBoot is replaced, and the new one runs it
    // first; without that the nomenclature and the categories would be missing from this shop.
    const auto nomenclature = options.changeBoot;
    options.changeBoot = [nomenclature](Json& boot) {
        nomenclature(boot);
        // Product 2 now depends on tax 2, whose entry loses its amount; that is what withholds the
        // product.
        boot["taxes"][1].erase("amount");
    };
    SaleTill till(options);
    till.start();
    PosController& pos = till.pos();
    // Both ways in give the same notice but differ in their result: the search field has dealt
    // with the text, while the scan sold nothing.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "scanned");
        if (typed) {
            EXPECT_TRUE(pos.submitSearch(QString::fromLatin1(kThe)));
        } else {
            EXPECT_FALSE(pos.scan(QString::fromLatin1(kThe), 1));
        }
        EXPECT_TRUE(till.cart().isEmpty());
        ASSERT_EQ(till.messageKey(), QStringLiteral("pos.msg_withheld_barcode"));
        EXPECT_EQ(till.state().message()->param(QStringLiteral("name")).toString(), QStringLiteral("Thé"));
        EXPECT_FALSE(pos.lastUnknownCode()) << "not offered to the product creation";
    }
    // A code that is really unknown, on the same till, must replace the notice, which shows that
    // the withheld one is not given for every failed scan.
    EXPECT_FALSE(pos.scan(QStringLiteral("9999999999994"), 1));
    EXPECT_NE(till.messageKey(), QStringLiteral("pos.msg_withheld_barcode"));
}

TEST(PosScan, VisibleProductsFollowTheCategoryTree) {
    SaleTill till(scanShop());
    till.start();
    PosController& pos = till.pos();
    // Sorted, so these checks fix which products are shown and not the order of the grid.
    const auto ids = [&] {
        std::vector<int64_t> out;
        for (const Product& p : pos.visibleProducts()) {
            out.push_back(p.id());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int64_t>{1, 2, 3, 5, 6})) << "the open-price product 4 is never shown";
    // The category itself belongs to its set. No category gives no set at all, which means no
    // filter, unlike an empty set that would match nothing.
    EXPECT_EQ(pos.categoryWithChildren(1), (std::unordered_set<int64_t>{1, 2, 3}));
    EXPECT_EQ(pos.categoryWithChildren(std::nullopt), std::nullopt);
    // Read before the change, because one setCategory must raise the revision by exactly one.
    const int64_t revision = pos.state().revision();
    EXPECT_EQ(pos.setCategory(1).categoryId(), 1);
    EXPECT_EQ(pos.state().revision(), revision + 1);
    EXPECT_EQ(ids(), (std::vector<int64_t>{1, 2})) << "Thé sits two levels down";
    // The query narrows the chosen category further, and "the" finds "Thé" without its accent or
    // capital.
    pos.setQuery(QStringLiteral("the"));
    EXPECT_EQ(ids(), (std::vector<int64_t>{2}));
    // Both filters are lifted, and the five products of the start must be back.
    pos.setCategory(std::nullopt);
    pos.setQuery(QString());
    EXPECT_EQ(ids().size(), 5u);
    // A burst pasted or scanned into the search is cut to a search's length.
    EXPECT_EQ(pos.setQuery(QString(100000, QLatin1Char('t'))).query().size(), TextLimits::kSearch);
}

}  // namespace
}  // namespace corvel::test
