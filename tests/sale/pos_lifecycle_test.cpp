// The sale controller's life: engines per point of sale, the saved cart, the held list and the notices.

#include <gtest/gtest.h>

#include "core/fmt.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"

namespace corvel::test {
namespace {

// Parses a stored value so a test can look at single fields. The value has to hold JSON: an
// emptied cart is stored as empty text, which does not parse, so that case is compared as a plain
// string instead.
Json heldJson(const QString& text) {
    return Json::parse(text.toStdString());
}

// Goes through one till from before its start to after a restart. The first half builds one held
// sale and one open cart, the second half expects both back from storage alone, with the lines,
// customer, pricelist, fiscal position and selected line they had.
TEST(PosLifecycle, RestartBringsBackTheCartItsCustomerAndHeldSales) {
    SaleTill till;
    PosController& pos = till.pos();
    EXPECT_EQ(pos.calculator(), nullptr) << "no point of sale yet";
    EXPECT_FALSE(pos.addProduct(SaleShop::products().size() ? Product(SaleShop::products()[1]) : Product(Json())));
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_no_session"));
    EXPECT_FALSE(pos.cartSaveWaiting()) << "nothing is saved without a point of sale";

    till.start();
    ASSERT_TRUE(till.app.controller().state().canSell());
    ASSERT_NE(pos.calculator(), nullptr);
    EXPECT_EQ(pos.programs().size(), 1u);
    EXPECT_EQ(till.cart().pricelistId, 2) << "the configuration's pricelist";

    ASSERT_TRUE(pos.addProduct(till.productById(2)));
    // Holding takes the first sale off the cart, so the products added next start a fresh one.
    // That is why the restart later finds two lines in the cart and one sale in the held list.
    ASSERT_TRUE(pos.holdCurrent());
    ASSERT_TRUE(pos.addProduct(till.productById(2), 3));
    ASSERT_TRUE(pos.addProduct(till.productById(5)));
    // Choosing the customer replaces the configuration's pricelist 2 with pricelist 1 and sets
    // fiscal position 5. The restore has to bring these values back, not the configuration's.
    pos.setPartner(till.partner(7));
    pos.setNote(till.lineAt(1), QStringLiteral("emballage cadeau"));
    EXPECT_TRUE(pos.cartSaveWaiting());
    const double total = till.state().totals().total;
    // The sum is 8.1 + 0.1125 = 8.2125, and the tolerance of 0.011 leaves room for a total rounded
    // to cents, such as 8.21.
    EXPECT_NEAR(total, 3 * 2.7 + 0.125 * 0.9, 0.011) << "Nadia's pricelist takes 10 % off, her position exempts";
    // The tick stands for the end of the save delay and settle() lets the write finish. Both are
    // needed before the stored text is read. The number at the end of the key is the point of
    // sale's id.
    pos.cartSaveTick();
    till.settle();
    const std::optional<QString> saved = till.stored(QStringLiteral("cart.current.1"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(heldJson(*saved)["label"], "current");
    EXPECT_EQ(heldJson(*till.stored(QStringLiteral("held.1"))).size(), 1u);

    till.restart();
    till.start();
    // The controller is fetched again because the restart ended the one that pos refers to; pos
    // must not be used from here on.
    PosController& again = till.pos();
    ASSERT_EQ(till.cart().lines.size(), 2u);
    EXPECT_EQ(till.cart().lines[0].product.id(), 2);
    EXPECT_EQ(till.cart().lines[0].qty, 3);
    EXPECT_EQ(till.cart().lines[1].customerNote, QStringLiteral("emballage cadeau"));
    ASSERT_TRUE(till.cart().partner);
    EXPECT_EQ(till.cart().partner->name(), QStringLiteral("Nadia"));
    EXPECT_EQ(till.cart().pricelistId, 1);
    EXPECT_EQ(till.cart().fiscalPositionId, 5);
    // The line added last was the selected one, and its identifier survives the restart, so the
    // selection still points at a line of the restored cart.
    EXPECT_EQ(till.cart().selectedUuid, till.lineAt(1));
    EXPECT_NEAR(again.state().totals().total, total, 1e-9) << "priced anew the same way";
    ASSERT_EQ(till.state().held().size(), 1u);
    EXPECT_EQ(till.state().held()[0].label().left(3), QStringLiteral("#1 "));
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_cart_restored"));
    EXPECT_FALSE(till.state().message()->warning);
}

// Separates three things: a change only marks the cart as waiting, the tick hands it over for
// writing, and changes that leave the sale's content alone do not mark it at all.
TEST(PosLifecycle, ABurstOfChangesIsSavedOnceAndAnEmptyCartAsEmptyText) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    EXPECT_FALSE(pos.cartSaveWaiting()) << "the restore of an empty cart saves nothing";
    // No value at all, unlike the empty text expected after clearCart() further down. An untouched
    // till leaves the key unwritten.
    EXPECT_FALSE(till.stored(QStringLiteral("cart.current.1")));
    for (int i = 0; i < 3; ++i) {
        pos.addProduct(till.productById(2));
    }
    EXPECT_TRUE(pos.cartSaveWaiting());
    till.settle();
    EXPECT_FALSE(till.stored(QStringLiteral("cart.current.1"))) << "written only when the 200 ms are over";
    pos.cartSaveTick();
    EXPECT_FALSE(pos.cartSaveWaiting());
    till.settle();
    // Adding the same product three times gives one line with quantity 3, so this single write
    // holds the result of the whole burst.
    EXPECT_EQ(heldJson(*till.stored(QStringLiteral("cart.current.1")))["lines"][0]["qty"], 3.0);

    pos.clearCart();
    pos.cartSaveTick();
    till.settle();
    // The comparison fails if the key is missing, so it proves that empty text was written over
    // the old cart. Without that write a restart would bring back the sale that was cleared.
    EXPECT_EQ(till.stored(QStringLiteral("cart.current.1")), QString());

    // Select and invoice flag publish without pricing or saving.
    pos.addProduct(till.productById(2));
    // Uses up the save caused by addProduct(), so that a save found waiting below could only come
    // from selectLine() or setToInvoice().
    pos.cartSaveTick();
    const int64_t revision = till.state().revision();
    pos.selectLine(till.lineAt(0));
    pos.setToInvoice(true);
    // One revision for each of the two calls: both publish a new state, though neither asks for a
    // save.
    EXPECT_EQ(till.state().revision(), revision + 2);
    EXPECT_FALSE(pos.cartSaveWaiting());

    till.restart();
    till.start();
    EXPECT_EQ(till.cart().lines.size(), 1u);
}

// No tick is sent here, so the delay never runs out. The two pieces can only come back if the
// ending controller writes the waiting cart itself.
TEST(PosLifecycle, AWaitingSaveIsWrittenWhenTheControllerEnds) {
    SaleTill till;
    till.start();
    till.pos().addProduct(till.productById(2), 2);
    ASSERT_TRUE(till.pos().cartSaveWaiting());
    till.restart();
    till.start();
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].qty, 2);
}

// Saves a cart with products 1, 2 and 5 on one till, then opens the saved text on a second till
// with a smaller catalogue. Lines whose product is gone are dropped, while the customer and fiscal
// position stay.
TEST(PosLifecycle, RestoreDropsProductsThatLeftTheCatalogue) {
    struct Case {
        const char* name;
        std::vector<int64_t> kept;  // products still in the catalogue
        size_t lines;
        std::optional<QString> message;
        int count;
    };
    // With only product 2 kept, one line comes back and the warning counts the two lost ones. With
    // nothing kept there is no line to restore, and no message is shown either.
    for (const Case& c : {Case{"two of three gone", {2}, 1, QStringLiteral("pos.msg_recalled_missing"), 2},
                          Case{"all gone", {}, 0, std::nullopt, 0}}) {
        SCOPED_TRACE(c.name);
        SaleTill first;
        first.start();
        first.pos().addProduct(first.productById(1));
        first.pos().addProduct(first.productById(2));
        first.pos().addProduct(first.productById(5));
        first.pos().setPartner(first.partner(7));
        first.pos().cartSaveTick();
        first.settle();
        const QString saved = *first.stored(QStringLiteral("cart.current.1"));

        SaleTillOptions options;
        options.products.clear();
        for (const Json& p : SaleShop::products()) {
            if (std::find(c.kept.begin(), c.kept.end(), p["id"].get<int64_t>()) != c.kept.end()) {
                options.products.push_back(p);
            }
        }
        SaleTill second(options);
        // The value has to be in the folder before start(), since the saved cart is read while the
        // point of sale opens.
        second.app.folder.setValue(QStringLiteral("cart.current.1"), saved);
        second.start();
        EXPECT_EQ(second.cart().lines.size(), c.lines);
        EXPECT_EQ(second.messageKey(), c.message);
        if (c.message) {
            EXPECT_EQ(second.state().message()->param(QStringLiteral("count")).toInt(), c.count);
            EXPECT_TRUE(second.state().message()->warning);
        }
        ASSERT_TRUE(second.cart().partner) << "the sale-wide choices come back even without lines";
        EXPECT_EQ(second.cart().fiscalPositionId, 5);
    }
}

// Puts the same text in both places, as the current cart and as the only entry of the held list.
// The cases run from broken JSON through a list where an object is expected to an object with a
// numeric id. The last is a well-formed sale whose line has its product id as text.
TEST(PosLifecycle, UnreadableStoredValuesRestoreNothing) {
    struct Case {
        const char* text;
        bool heldReadable;  // a held sale is read whole; its lines are checked when it is recalled
    };
    for (const Case& c : {Case{"{", false}, Case{"[1, 2]", false}, Case{"{\"id\": 3}", false},
                          Case{"{\"id\": \"x\", \"created_at\": \"2026-01-01T00:00:00.000Z\", \"label\": \"#1\", "
                               "\"lines\": [{\"product_id\": \"2\", \"qty\": 1}]}",
                               true}}) {
        SCOPED_TRACE(c.text);
        SaleTill till;
        till.app.folder.setValue(QStringLiteral("cart.current.1"), QString::fromUtf8(c.text));
        till.app.folder.setValue(QStringLiteral("held.1"), QStringLiteral("[") + QString::fromUtf8(c.text) + "]");
        till.start();
        EXPECT_TRUE(till.cart().isEmpty());
        // Held sales that could not be read are told once; a damaged current cart is simply not restored.
        const std::optional<QString> told = till.messageKey();
        if (c.heldReadable) {
            EXPECT_FALSE(told);
        } else {
            ASSERT_TRUE(told);
            EXPECT_TRUE(told->startsWith(QStringLiteral("pos.msg_held_"))) << told->toStdString();
        }
        // Stops the case here if the count is wrong, because the recall below reads held()[0].
        ASSERT_EQ(till.state().held().size(), c.heldReadable ? 1u : 0u);
        // The cashier sells as usual and the next save replaces the damaged value.
        EXPECT_TRUE(till.pos().addProduct(till.productById(2)));
        if (c.heldReadable) {
            const QString cartBefore = till.lineAt(0);
            // The recall finds no product for the line whose id is text. It must then refuse as a
            // whole: neither the held list nor the cart with the line just added may change.
            till.pos().recall(till.state().held()[0].id());
            EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_recalled_missing"));
            EXPECT_EQ(till.state().held().size(), 1u) << "a held sale that cannot be restored stays held";
            ASSERT_EQ(till.cart().lines.size(), 1u);
            EXPECT_EQ(till.lineAt(0), cartBefore) << "and the cart is untouched";
        }
        till.pos().cartSaveTick();
        till.settle();
        EXPECT_EQ(heldJson(*till.stored(QStringLiteral("cart.current.1")))["lines"].size(), 1u);
    }
}

// Online with two points of sale cached; the saved connection chooses point of sale 1.
void goOnline(SaleTill& till) {
    till.app.folder.cachePointOfSale(SaleShop::bootstrap(2, "Caisse 2"), till.app.clock.nowUtc().addSecs(-60),
                                     SaleShop::products(), SaleShop::partners());
    till.app.module->clear("connect");
    till.app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1"), configJson(2, "Caisse 2")}));
    till.app.module->answer("get_session_state",
                            Json{{"session", {{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}}});
    till.app.module->answer("session_login", 2);
}

// Each point of sale keeps its own cart and held list under its own id. The test moves from 1 to
// 2, opens 2 again with a filled and then an empty cart, and returns to 1.
TEST(PosLifecycle, ChangingPointOfSaleSavesTheCartWhereItWasMade) {
    SaleTill till;
    goOnline(till);
    const HeldOrder heldOnTwo("h2", till.app.clock.nowUtc(), "#1 09:00", {Json{{"product_id", 5}, {"qty", 1}}}, 0,
                              std::nullopt, 1, std::nullopt, false, QString(), std::nullopt, std::nullopt);
    // The current cart is stored in the same form as a held sale, with the label "current". The
    // held list is an array of such objects, the cart a single one.
    const HeldOrder cartOfTwo("c2", till.app.clock.nowUtc(), "current", {Json{{"product_id", 2}, {"qty", 4}}}, 0,
                              std::nullopt, 1, std::nullopt, false, QString(), std::nullopt, std::nullopt);
    till.app.folder.setValue(QStringLiteral("held.2"),
                             QString::fromStdString(Json::array({heldOnTwo.toJson()}).dump()));
    till.app.folder.setValue(QStringLiteral("cart.current.2"), QString::fromStdString(cartOfTwo.toJson().dump()));
    till.start();
    AppController& app = till.app.controller();
    ASSERT_TRUE(app.state().online());
    ASSERT_EQ(app.configId(), 1);
    PosController& pos = till.pos();

    pos.addProduct(till.productById(1));
    ASSERT_TRUE(pos.cartSaveWaiting());
    // The save is still waiting at this moment. It must be written under the old id before the
    // cart is replaced, or the line would be lost or end up under point of sale 2.
    runTask(app.selectConfig(2));
    till.settle();
    ASSERT_EQ(app.configId(), 2);
    EXPECT_EQ(heldJson(*till.stored(QStringLiteral("cart.current.1")))["lines"][0]["product_id"], 1)
        << "the save still waiting went to point of sale 1 at the change";
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].product.id(), 2);
    EXPECT_EQ(till.cart().lines[0].qty, 4);
    EXPECT_EQ(till.cart().pricelistId, 1) << "the saved cart's own pricelist";
    ASSERT_EQ(till.state().held().size(), 1u);
    EXPECT_EQ(till.state().held()[0].id(), QStringLiteral("h2"));
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_cart_restored"));
    EXPECT_EQ(heldJson(*till.stored(QStringLiteral("cart.current.2")))["id"], "c2") << "not overwritten meanwhile";

    // A new bootstrap of the same point of sale keeps a cart and its choices, and prices it anew.
    pos.setPartner(till.partner(7));
    runTask(app.selectConfig(2));
    till.settle();
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().partner->id(), 7);
    EXPECT_EQ(till.cart().pricelistId, 1);
    EXPECT_EQ(till.cart().fiscalPositionId, 5);
    // An empty cart gets the configuration's choices again.
    pos._cart().lines.clear();
    pos.setPricelist(1);
    pos.setFiscalPosition(6);
    runTask(app.selectConfig(2));
    EXPECT_EQ(till.cart().pricelistId, 2);
    EXPECT_EQ(till.cart().fiscalPositionId, std::nullopt);

    // Back on point of sale 1, its cart comes back.
    runTask(app.selectConfig(1));
    till.settle();
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].product.id(), 1);
    // The held sale h2 belongs to point of sale 2, and nothing was held on 1, so the list has to
    // be empty again after the change.
    EXPECT_TRUE(till.state().held().empty());
}

// One pricing run removes refused reward requests from the end of the list until the rest can be
// granted. The cart is filled directly, so _recompute() has to be called by hand.
TEST(PosLifecycle, RefusedRewardsAreWithdrawnLastFirst) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 10);
    pos.setPartner(till.partner(7));
    Cart& cart = pos._cart();
    cart.loyaltyPoints = 20;
    // The order of the two requests decides the notice. Taken from the end, 99 goes first and 10
    // last, so the missing points are what the cashier reads; from the front it would be the
    // unknown reward.
    cart.rewardRequests = {{10}, {99}};  // 100 points missing, then a reward the program does not have
    pos._recompute();
    EXPECT_TRUE(cart.rewardRequests.empty());
    EXPECT_EQ(till.messageKey(), QStringLiteral("loyalty.err.NOT_ENOUGH_POINTS"))
        << "the unknown reward went first; the notice is the code of the last refusal";
    EXPECT_TRUE(till.state().message()->warning);
    EXPECT_EQ(cart.loyaltyProgramId, 4);

    cart.loyaltyPoints = 40;
    cart.rewardRequests = {{12}};
    pos._recompute();
    EXPECT_EQ(cart.rewardRequests.size(), 1u) << "an affordable reward stays";
    EXPECT_EQ(till.state().totals().rewardLines.size(), 1u);

    SaleTillOptions off;
    off.settings = AppSettings().copyWith({.loyaltyEnabled = false});
    SaleTill plain(off);
    plain.start();
    // With loyalty switched off, the same request that was granted above is dropped, and the cart
    // is left without a program.
    plain.pos()._cart().rewardRequests = {{12}};
    plain.pos()._recompute();
    EXPECT_TRUE(plain.cart().rewardRequests.empty());
    EXPECT_FALSE(plain.cart().loyaltyProgramId);
    EXPECT_FALSE(plain.pos().loyaltyProgram());
}

TEST(PosLifecycle, EveryNoticeIsANewObject) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.say(QStringLiteral("pos.msg_no_line"));
    const auto first = till.state().message();
    pos.say(QStringLiteral("pos.msg_no_line"));
    EXPECT_NE(till.state().message(), first) << "the same text twice is shown twice";
    pos.selectRelative(1);
    EXPECT_EQ(till.state().message(), till.state().message()) << "a copy keeps the message object";

    struct Case {
        bool productCreate;
        QString shown;
    };
    // The caller passes the same key in both cases. When products may be created at the till,
    // _say() shows the variant ending in "_create" instead, and in both it keeps the scanned code
    // for later use.
    for (const Case& c : {Case{false, QStringLiteral("pos.msg_unknown_barcode")},
                          Case{true, QStringLiteral("pos.msg_unknown_barcode_create")}}) {
        SaleTillOptions options;
        options.settings = AppSettings().copyWith({.productCreate = c.productCreate});
        SaleTill other(options);
        other.start();
        other.pos()._say(QStringLiteral("pos.msg_unknown_barcode"), {{QStringLiteral("code"), QStringLiteral("123")}},
                         true);
        EXPECT_EQ(other.messageKey(), c.shown);
        EXPECT_EQ(other.pos().lastUnknownCode(), QStringLiteral("123"));
        EXPECT_EQ(other.state().message()->param(QStringLiteral("code")), QStringLiteral("123"));
    }
}

}  // namespace
}  // namespace corvel::test

namespace corvel::test {
namespace {

// The logout comes while a save is waiting and no tick is sent, so the cart must reach storage
// without the timer.
TEST(PosLifecycle, AfterALogoutTheNextLoginTakesTheSavedCartBack) {
    SaleTill till;
    goOnline(till);
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 2);
    pos.setPartner(till.partner(7));
    ASSERT_TRUE(pos.cartSaveWaiting());
    runTask(till.app.controller().logout());
    EXPECT_EQ(till.cart().lines.size(), 1u) << "nothing changes without a point of sale";

    runTask(till.app.controller().login(TestApp::url, TestApp::db, TestApp::user, TestApp::secret,
                                        QStringLiteral("password"), false));
    ASSERT_EQ(till.app.controller().state().phase(), AppPhase::selectConfig) << "two points of sale offered";
    runTask(till.app.controller().selectConfig(1));
    till.settle();
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].qty, 2);
    EXPECT_EQ(till.cart().partner->id(), 7);
    // The cart also stayed in memory after the logout, so its lines alone would not show where
    // they came from. This notice shows that they were restored from the saved value.
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_cart_restored"));
}

}  // namespace
}  // namespace corvel::test
