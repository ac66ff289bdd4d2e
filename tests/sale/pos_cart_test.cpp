// Cart editing through the sale controller: merging, stock, prices and discounts, customers, selection and the
// permissions each edit asks for.

#include <gtest/gtest.h>

#include "core/fmt.h"
#include "core/text_limits.h"
#include "support/app/sale_till.h"

namespace corvel::test {
namespace {

SaleTillOptions withSettings(AppSettings settings) {
    SaleTillOptions options;
    options.settings = std::move(settings);
    return options;
}

// Adding product 2 twice gives one line only while merging is on and the first line carries
// nothing of its own. A discount, a note or a manual price makes the second add open a new line,
// so that the mark does not spread to units it was not given to.
TEST(PosCart, MergeRules) {
    // What the first line of product 2 carries before the same product is added again.
    struct Case {
        const char* name;
        bool merge;
        std::function<void(PosController&, const QString&)> mark;
        size_t lines;
    };
    const std::vector<Case> cases{
        {"plain line", true, [](PosController&, const QString&) {}, 1},
        {"merging off", false, [](PosController&, const QString&) {}, 2},
        {"discounted", true, [](PosController& p, const QString& l) { p.setDiscount(l, 5); }, 2},
        {"with a note", true, [](PosController& p, const QString& l) { p.setNote(l, QStringLiteral("sans sucre")); },
         2},
        {"manual price", true, [](PosController& p, const QString& l) { p.setPrice(l, 2.0); }, 2},
        {"price back to the pricelist", true,
         [](PosController& p, const QString& l) {
             // The negative price takes the manual one away again, which leaves a plain line that
             // the second add can merge into.
             p.setPrice(l, 2.0);
             p.setPrice(l, -1);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaleTill till(withSettings(AppSettings().copyWith({.mergeIdenticalLines = c.merge})));
        till.start();
        PosController& pos = till.pos();
        ASSERT_TRUE(pos.addProduct(till.productById(2)));
        // The mark goes on between the two adds because the merge looks at the line as it stands
        // when the second one comes.
        c.mark(pos, till.lineAt(0));
        ASSERT_TRUE(pos.addProduct(till.productById(2)));
        EXPECT_EQ(till.cart().lines.size(), c.lines);
        // The quantity is summed over the product's lines, so it is 2 whether the second add
        // merged or not.
        EXPECT_EQ(pos.cartQty(2), 2);
        EXPECT_EQ(till.cart().selectedUuid, till.cart().lines.back().uuid);
    }

    // One till with the default settings collects all the lines from here on, so the indexes build
    // up: 0 and 1 weighed, 2 and 3 open price, 4 the return. The return does merge at the end,
    // which shows that the product, not the setting, keeps the others apart.
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(3), 0.5);
    pos.addProduct(till.productById(3), 0.7);
    EXPECT_EQ(till.cart().lines.size(), 2u) << "a weighed product is never merged";
    pos.addOpenPrice(till.productById(4), QStringLiteral("  Réparation "), 12, 1);
    pos.addOpenPrice(till.productById(4), QStringLiteral("   "), 8, 2);
    ASSERT_EQ(till.cart().lines.size(), 4u) << "open prices are never merged";
    EXPECT_EQ(till.cart().lines[2].customName, QStringLiteral("Réparation"));
    EXPECT_FALSE(till.cart().lines[3].customName) << "a blank name is dropped";
    EXPECT_EQ(till.cart().lines[3].manualPrice, 8);
    // 2 x 8 = 16, and 20 % on top makes 19.2: the typed price is taken before tax.
    EXPECT_NEAR(till.state().totals().lines[3].totalIncluded, 19.2, 1e-9);

    // A return line that a merge brings to 0 stays in the cart.
    pos.addProduct(till.productById(2), -1);
    // -1 + 1 lands on the line at index 4 instead of opening a sixth. Only the merge keeps a line
    // at 0; setQty() with 0 removes it.
    pos.addProduct(till.productById(2), 1);
    ASSERT_EQ(till.cart().lines.size(), 5u);
    EXPECT_EQ(till.cart().lines[4].qty, 0);
}

// The check sets what the cart holds plus what is added against the 2 on hand. 2 + 1 = 3 is
// beyond: blocking refuses it, even with the warning on as well, while the warning alone lets it
// in with a notice. Reaching the limit is allowed, as in -1 + 3 = 2 and 1.9 + 0.1 = 2.
TEST(PosCart, StockRules) {
    struct Case {
        const char* name;
        double inCart;  // of product 1 (storable, 2 on hand), added first
        double qty;
        bool block;
        bool warn;
        bool added;
        std::optional<QString> message;
    };
    const QString blocked = QStringLiteral("pos.msg_out_of_stock_blocked");
    const QString low = QStringLiteral("pos.msg_low_stock");
    for (const Case& c : {
             Case{"within stock", 1, 1, true, true, true, std::nullopt},
             Case{"beyond, blocking", 2, 1, true, true, false, blocked},
             Case{"beyond, warning", 2, 1, false, true, true, low},
             Case{"beyond, silent", 2, 1, false, false, true, std::nullopt},
             Case{"a return makes room", -1, 3, true, true, true, std::nullopt},
             Case{"a negative quantity is never checked", 2, -5, true, true, true, std::nullopt},
             Case{"decimal quantities at the limit", 1.9, 0.1, true, true, true, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // With merging off an accepted add is a line of its own, so the line count tells whether
        // the second add went in.
        SaleTill till(withSettings(AppSettings().copyWith(
            {.mergeIdenticalLines = false, .blockOutOfStock = c.block, .lowStockWarning = c.warn})));
        till.start();
        PosController& pos = till.pos();
        ASSERT_TRUE(pos.addProduct(till.productById(1), c.inCart));
        // The first add must be silent, even when it takes all the stock, so that a message found
        // below can only come from the second.
        EXPECT_FALSE(till.messageKey());
        EXPECT_EQ(pos.addProduct(till.productById(1), c.qty), c.added);
        EXPECT_EQ(till.messageKey(), c.message);
        EXPECT_EQ(till.cart().lines.size(), c.added ? 2u : 1u);
        if (c.message) {
            EXPECT_EQ(till.state().message()->param(QStringLiteral("product")), Fmt::isolated(QStringLiteral("Café")));
            EXPECT_TRUE(till.state().message()->warning);
        }
    }

    // A stock of 0 is still a known stock, so the very first unit is refused. What lifts the check
    // is having no stock figure at all, as for product 2.
    SaleTillOptions unknown;
    unknown.settings = AppSettings().copyWith({.blockOutOfStock = true});
    unknown.cafeOnHand = 0;
    SaleTill till(unknown);
    till.start();
    EXPECT_FALSE(till.pos().addProduct(till.productById(1)));
    EXPECT_TRUE(till.pos().addProduct(till.productById(2), 50)) << "no stock information: never checked";
}

// Discounts are brought into 0 to 100 without a message: 150 becomes 100 and -5 becomes 0. For
// prices, 0 is a real price and a negative one means none. The two permissions differ: without
// manual_discount even a manager is refused, while restrict_price_control stops only the cashier.
TEST(PosCart, PriceAndDiscountBounds) {
    struct Case {
        const char* name;
        std::function<void(Json&)> boot;
        bool manager;
        std::function<void(PosController&, const QString&)> edit;
        double discount;
        // Empty means that the line follows the pricelist; 0.0 is a manual price of nothing.
        std::optional<double> manualPrice;
        std::optional<QString> message;
    };
    // These two build the edit for a row; the value is captured by copy because the edit runs
    // later, inside the loop.
    auto discount = [](double d) { return [d](PosController& p, const QString& l) { p.setDiscount(l, d); }; };
    auto price = [](std::optional<double> v) { return [v](PosController& p, const QString& l) { p.setPrice(l, v); }; };
    const auto keep = [](Json&) {};
    const auto restricted = [](Json& b) { b["config"]["restrict_price_control"] = true; };
    for (const Case& c : {
             Case{"discount 150", keep, true, discount(150), 100, std::nullopt, std::nullopt},
             Case{"discount -5", keep, true, discount(-5), 0, std::nullopt, std::nullopt},
             Case{"discount 12.5", keep, true, discount(12.5), 12.5, std::nullopt, std::nullopt},
             Case{"discounts not allowed", [](Json& b) { b["config"].erase("manual_discount"); }, true, discount(10), 0,
                  std::nullopt, QStringLiteral("pos.msg_discount_not_allowed")},
             Case{"price 0", keep, false, price(0), 0, 0.0, std::nullopt},
             Case{"price -1 clears", keep, false, price(-1), 0, std::nullopt, std::nullopt},
             Case{"restricted, manager", restricted, true, price(4), 0, 4.0, std::nullopt},
             Case{"restricted, cashier", restricted, false, price(4), 0, std::nullopt,
                  QStringLiteral("pos.msg_price_not_allowed")},
         }) {
        SCOPED_TRACE(c.name);
        SaleTillOptions options;
        options.changeBoot = [&](Json& b) {
            c.boot(b);
            // Written after the case's own change, so the manager flag of the row has the last
            // word.
            b["user"]["is_pos_manager"] = c.manager;
        };
        SaleTill till(options);
        till.start();
        till.pos().addProduct(till.productById(2));
        c.edit(till.pos(), till.lineAt(0));
        EXPECT_EQ(till.cart().lines[0].discount, c.discount);
        EXPECT_EQ(till.cart().lines[0].manualPrice, c.manualPrice);
        // A refused edit leaves the line as it was and says why; a clamped or cleared value raises
        // no message.
        EXPECT_EQ(till.messageKey(), c.message);
    }
}

// Customer 7 brings pricelist 1 and fiscal position 5. Customer 8, like no customer at all, ends
// on pricelist 2 with no fiscal position, so setPartner() must replace the choices already in the
// cart and not merely fill empty ones.
TEST(PosCart, CustomerBringsItsPricelistAndFiscalPositionWhenOffered) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));
    pos.setToInvoice(true);
    EXPECT_FALSE(till.cart().toInvoice) << "no invoice without a customer";

    struct Case {
        std::optional<int64_t> partner;
        std::optional<int64_t> pricelist;
        std::optional<int64_t> fiscalPosition;
        double total;
    };
    for (const Case& c :
         {Case{7, 1, 5, 2.7}, Case{8, 2, std::nullopt, 3.6}, Case{std::nullopt, 2, std::nullopt, 3.6}}) {
        SCOPED_TRACE(c.partner.value_or(0));
        // The starting values are picked to show up if they are left over: no row expects position
        // 6, and only customer 7 expects pricelist 1.
        pos.setPricelist(1);
        pos.setFiscalPosition(6);
        // Points and a reward are planted straight in the cart, without going through the loyalty
        // calls, to show that setPartner() drops both.
        pos._cart().loyaltyPoints = 300;
        pos._cart().rewardRequests = {{12}};
        pos.setToInvoice(true);
        pos.setPartner(c.partner ? std::optional<Partner>(till.partner(*c.partner)) : std::nullopt);
        EXPECT_EQ(till.cart().pricelistId, c.pricelist);
        EXPECT_EQ(till.cart().fiscalPositionId, c.fiscalPosition);
        EXPECT_NEAR(till.state().totals().total, c.total, 1e-9);
        EXPECT_TRUE(till.cart().rewardRequests.empty());
        EXPECT_FALSE(till.cart().loyaltyPoints) << "the balance of the new customer is unknown";
    }
    pos.setPartner(till.partner(7));
    pos.setToInvoice(true);
    EXPECT_TRUE(till.cart().toInvoice);
    // An invoice needs a customer, so taking the customer away must take the invoice choice with
    // it.
    pos.setPartner(std::nullopt);
    EXPECT_FALSE(till.cart().toInvoice);
}

// selectRelative() steps from the selected line and stops at either end instead of wrapping round:
// +1 from index 2 stays at 2. With nothing selected, +1 begins at the first line and -1 at the
// last.
TEST(PosCart, SelectionMovesWithinTheCart) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.selectRelative(1);
    EXPECT_FALSE(pos.userSelectedLine()) << "nothing on an empty cart";
    for (int64_t id : {1, 2, 5}) {
        pos.addProduct(till.productById(id));
    }
    struct Case {
        std::optional<size_t> from;  // none: no selection
        int delta;
        size_t to;
    };
    for (const Case& c : {Case{std::nullopt, -1, 2}, Case{std::nullopt, 1, 0}, Case{2, 1, 2}, Case{0, -1, 0},
                          Case{1, 1, 2}, Case{1, -1, 0}}) {
        // The cart's selection and the mark that the user chose a line are separate states, so
        // both are set before each step. The step must set the mark even where the selection
        // cannot move.
        pos._cart().selectedUuid = c.from ? std::optional<QString>(till.lineAt(*c.from)) : std::nullopt;
        pos.clearUserSelectedLine();
        pos.selectRelative(c.delta);
        EXPECT_EQ(till.cart().selectedUuid, till.lineAt(c.to));
        EXPECT_TRUE(pos.userSelectedLine());
    }
    pos.selectLine(till.lineAt(2));
    pos.removeLine(till.lineAt(2));
    EXPECT_EQ(till.cart().selectedUuid, till.lineAt(1)) << "the removed line's selection passes to the last line";
    // A quantity of 0 removes the line at index 0. The selected line then moves from index 1 to 0
    // and stays selected, since the selection is held by uuid and not by position.
    pos.setQty(till.lineAt(0), 0);
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().selectedUuid, till.lineAt(0));
}

// The permission follows from the quantity the edit would leave. 0 asks for removeLine, whichever
// side it is reached from (1 - 1 or -2 + 2); taking a sold line below 0 asks for returnLine (1 - 2
// = -1). A line that is already a return may grow without asking.
TEST(PosCart, EachEditNamesThePermissionItNeeds) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 1);
    pos.addProduct(till.productById(5), -2);
    const QString sold = till.lineAt(0);
    const QString returned = till.lineAt(1);
    struct Case {
        const char* name;
        std::optional<Perm> asked;
        std::optional<Perm> expected;
    };
    // All the questions are put while this table is built, on one cart holding 1 and -2, so the
    // answers agree only if asking changes no quantity.
    for (const Case& c : {
             Case{"*0 removes", pos.permissionForQty(sold, 0), Perm::removeLine},
             Case{"minus on a quantity of 1 removes", pos.permissionForIncrement(sold, -1), Perm::removeLine},
             Case{"*-1 makes a return", pos.permissionForQty(sold, -1), Perm::returnLine},
             Case{"minus past 0 makes a return", pos.permissionForIncrement(sold, -2), Perm::returnLine},
             Case{"*3 on a sold line", pos.permissionForQty(sold, 3), std::nullopt},
             Case{"plus on a sold line", pos.permissionForIncrement(sold, 1), std::nullopt},
             Case{"a bigger return", pos.permissionForQty(returned, -5), std::nullopt},
             Case{"a return emptied", pos.permissionForIncrement(returned, 2), Perm::removeLine},
             Case{"an unknown line", pos.permissionForQty(QStringLiteral("nope"), 0), std::nullopt},
             Case{"-2*code", PosController::permissionForAdd(-2), Perm::returnLine},
             Case{"2*code", PosController::permissionForAdd(2), std::nullopt},
             Case{"deleting a held sale", PosController::permissionForDeleteHeld(), Perm::clearCart},
         }) {
        EXPECT_EQ(c.asked, c.expected) << c.name;
    }
}

// NaN compares false with every bound, so a plain range check would let it through. The adds
// report the refusal by returning false; for the edits the cart is read back.
TEST(PosCart, OddInputChangesNothing) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 2);
    const QString line = till.lineAt(0);
    EXPECT_FALSE(pos.addProduct(till.productById(2), std::nan("")));
    EXPECT_FALSE(pos.addOpenPrice(till.productById(4), QString(), std::numeric_limits<double>::infinity(), 1));
    pos.setQty(line, std::nan(""));
    pos.setDiscount(line, std::nan(""));
    pos.setPrice(line, std::numeric_limits<double>::infinity());
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].qty, 2);
    EXPECT_EQ(till.cart().lines[0].discount, 0);
    EXPECT_FALSE(till.cart().lines[0].manualPrice);
    // 2 x 3.60 = 7.20: one NaN or infinity let into a line would have spoilt the total.
    EXPECT_NEAR(till.state().totals().total, 7.2, 1e-9);

    const int64_t revision = till.state().revision();
    pos.setNote(QStringLiteral("unknown"), QStringLiteral("x"));
    pos.increment(QStringLiteral("unknown"), 1);
    EXPECT_EQ(till.state().revision(), revision + 1) << "a note on an unknown line still prices; increment does not";
}

// A note is printed under its line on every receipt: a pasted page of text would print metres of paper.
TEST(PosCart, ALineNoteIsCapped) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));
    const QString line = till.lineAt(0);
    pos.setNote(line, QString(62600, QLatin1Char('x')));
    EXPECT_EQ(till.cart().lines[0].customerNote.size(), TextLimits::kLineNote);
    pos.setNote(line, QStringLiteral("sans sucre"));
    EXPECT_EQ(till.cart().lines[0].customerNote, QStringLiteral("sans sucre"));
    // Cut before a character that takes two UTF-16 units rather than through it.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8D\xB0");
    // The limit counts UTF-16 units, and the emoji's two would end one past it. A cut exactly at
    // the limit would leave half a surrogate pair, so the whole character goes and the note ends
    // one unit short.
    pos.setNote(line, QString(TextLimits::kLineNote - 1, QLatin1Char('x')) + emoji);
    EXPECT_EQ(till.cart().lines[0].customerNote, QString(TextLimits::kLineNote - 1, QLatin1Char('x')));
    // Runs of line breaks and blank lines print as one break: a note of line breaks is not a metre of paper.
    struct Case {
        QString typed;
        QString kept;
    };
    // \r\n and the Unicode line and paragraph separators count as breaks, and lines holding only
    // spaces count as blank. Breaks at either end go, but the tab before the first word stays, and
    // a note made only of breaks becomes empty.
    const std::vector<Case> cases = {
        {QStringLiteral("sans") + QString(400, QLatin1Char('\n')) + QStringLiteral("sucre"),
         QStringLiteral("sans\nsucre")},
        {QStringLiteral("\r\n \n\tchaud\r\n\r\n  \r\nà emporter\n\n"), QStringLiteral("\tchaud\nà emporter")},
        {QString(TextLimits::kLineNote, QLatin1Char('\n')), QString()},
        {QStringLiteral("a\u2028\u2029b"), QStringLiteral("a\nb")},
    };
    for (const Case& c : cases) {
        pos.setNote(line, c.typed);
        EXPECT_EQ(till.cart().lines[0].customerNote, c.kept);
    }
}

// Removing labelled lines is kept apart from an ordinary deletion: it leaves no trace in the
// deleted-line log, even for a line whose quantity was lowered just before.
TEST(PosCart, OpenPriceProductsAndLabelLines) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    const std::vector<Product> open = pos.openPriceProducts();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id(), 4);

    pos.addProduct(till.productById(2));
    pos.addProduct(till.productById(5));
    pos.setPartner(till.partner(7));
    pos.setQty(till.lineAt(0), 0.5);  // watched for the deleted-line log
    // Both arguments are read before the call, so they name the same line. The repeat must find
    // nothing, rather than take the line that has moved up to index 0.
    pos.removeLabelLines({till.lineAt(0), till.lineAt(0)});
    EXPECT_EQ(till.cart().lines.size(), 1u);
    // Customer 7's pricelist stays while a line is left; only emptying the cart below brings back
    // pricelist 2.
    EXPECT_EQ(till.cart().pricelistId, 1);
    // The tick runs before the log is read, so that a line still being watched would have its
    // chance to be written.
    pos.deletedLinesTick();
    EXPECT_TRUE(till.deleted.empty()) << "labelled lines leave no deleted-line entry";
    pos.removeLabelLines({till.lineAt(0)});
    EXPECT_TRUE(till.cart().isEmpty());
    EXPECT_EQ(till.cart().pricelistId, 2) << "an emptied cart gets the configuration's choices";
    EXPECT_TRUE(till.deleted.empty());
}

}  // namespace
}  // namespace corvel::test
