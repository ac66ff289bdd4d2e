// Whole sales without a window: the sale controller and the application controller through the real clients
// against the fake Odoo server over TLS, with the real sale journal on a temporary database.

#include <gtest/gtest.h>

#include <iostream>

#include "data/orders/order_service.h"
#include "domain/pos/ean_code.h"
#include "fake_odoo_fixture.h"
#include "state/pos_controller.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "support/server/sale_server_fixture.h"

namespace corvel::test {
namespace {

bool taxedLikeTheServer(const Product& p) {
    return p.data().value("taxes_id", Json()) == Json::array({1});
}

// A weight barcode of the weighed product: its own code with the weight in grams in the value field.
QString weightCode(const Product& weighed, int grams) {
    const QString base = QString::fromStdString(weighed.data().value("barcode", std::string()));
    QString code = base.left(7) + QStringLiteral("%1").arg(grams, 5, 10, QLatin1Char('0')) + QLatin1Char('0');
    code[12] = QLatin1Char(static_cast<char>('0' + EanCode::checkDigit(code)));
    return code;
}

class WholeSale : public SaleServerFixture {
protected:
    void SetUp() override { odoo = startedFakeServer(100); }
    // The till and the server priced every sale alike.
    void TearDown() override {
        if (odoo && odoo->isRunning()) {
            EXPECT_EQ(odoo->pricingMismatches(), FakeJson::array());
        }
    }
};

TEST_F(WholeSale, ScanRewardQuickPayOfflineAndBack) {
    connectToFakeServer(app, *odoo);
    ASSERT_EQ(controller().state().phase(), AppPhase::cashier);
    ASSERT_TRUE(signInEmployee(app, 1, QStringLiteral("1234")));
    ASSERT_TRUE(controller().state().canSell());
    settle();

    // The cheapest article with a barcode, and a weighed one.
    const Catalog& catalog = *controller().state().catalog();
    std::optional<Product> article;
    std::optional<Product> weighed;
    for (const Product& p : catalog.products()) {
        const bool coded = p.data().value("barcode", Json(false)).is_string() && taxedLikeTheServer(p);
        if (coded && p.toWeight() && !weighed) {
            weighed = p;
        } else if (coded && !p.toWeight() && (!article || p.lstPrice() < article->lstPrice())) {
            article = p;
        }
    }
    ASSERT_TRUE(article && weighed);
    const QString articleCode = QString::fromStdString(article->data()["barcode"].get<std::string>());

    // Two products scanned, one of them weighed: about 16 with taxes.
    ASSERT_TRUE(pos().scan(articleCode, 1));
    const double articleTotal = pos().state().totals().total;
    ASSERT_LT(articleTotal, 12);
    const int grams = std::clamp(static_cast<int>((16 - articleTotal) / 1.2 / weighed->lstPrice() * 1000), 1, 99999);
    ASSERT_TRUE(pos().scan(weightCode(*weighed, grams), 3));
    ASSERT_EQ(pos().state().cart().lines.size(), 2u);
    EXPECT_DOUBLE_EQ(pos().state().cart().lines[1].qty, grams / 1000.0) << "the weight, not the factor";

    // The customer's badge: the customer is set and the balance fetched.
    const Partner& customer = controller().state().partners().front();
    ASSERT_TRUE(pos().scan(QString::fromStdString(customer.data()["barcode"].get<std::string>()), 1));
    settle();
    ASSERT_TRUE(pos().state().cart().partner);
    EXPECT_EQ(pos().state().cart().partner->id(), customer.id());
    ASSERT_TRUE(pos().state().cart().loyaltyPoints);
    ASSERT_GE(*pos().state().cart().loyaltyPoints, 100);
    const std::optional<LoyaltyProgramDef> program = pos().loyaltyProgram();
    ASSERT_TRUE(program);
    const double before = pos().state().totals().total;
    ASSERT_TRUE(pos().applyReward(program->rewards.front()));
    const double total = pos().state().totals().total;
    EXPECT_NEAR(before - total, 10, 0.001) << "10 off the order";
    ASSERT_LT(total, 20);

    // Cash 20: confirmed, the change shown, the journal row synced with the server's order id.
    const std::optional<SaleOutcome> first = runTask(pos().quickPay(cash(), 20.0));
    settle();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->state, SaleState::confirmed) << (first->error ? first->error->toString().toStdString() : "");
    ASSERT_NE(pos().state().lastSale(), nullptr);
    EXPECT_EQ(pos().state().lastSale()->state, SaleState::confirmed);
    EXPECT_GT(pos().state().lastSale()->figures.change, 0);
    EXPECT_NEAR(pos().state().lastSale()->figures.change, 20 - pos().state().lastSale()->figures.due(), 0.05 + 1e-9);
    EXPECT_TRUE(pos().state().cart().isEmpty());
    const PendingOrder synced = row(first->order.uuid);
    EXPECT_EQ(synced.status, QStringLiteral("synced"));
    ASSERT_TRUE(synced.result);
    EXPECT_TRUE((*synced.result)["id"].is_number_integer());
    EXPECT_EQ(pos().state().lastSale()->reference, QString::fromStdString((*synced.result)["name"].get<std::string>()))
        << "the server's order name";
    EXPECT_EQ(odoo->requests("submit_order")[0]["args"][1]["loyalty"]["rewards"].size(), 1u);
    const FakeJson stockAsked = odoo->requests("load_stock");
    ASSERT_FALSE(stockAsked.empty()) << "the stock of the products sold is refreshed";
    EXPECT_EQ(stockAsked.back()["kwargs"]["product_ids"], FakeJson::array({article->id(), weighed->id()}));

    // The server goes away: the next sale is kept offline under its local reference.
    odoo->kill();
    ASSERT_TRUE(pos().scan(articleCode, 2));
    const std::optional<SaleOutcome> second = runTask(pos().quickPay(cash(), std::nullopt));
    settle();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->state, SaleState::pendingOffline);
    EXPECT_FALSE(controller().state().online());
    EXPECT_EQ(pos().state().lastSale()->reference, second->order.reference);
    EXPECT_TRUE(second->order.reference.startsWith(QStringLiteral("Order ")));
    EXPECT_EQ(row(second->order.uuid).status, QStringLiteral("pending"));

    // Back, and one heartbeat: the kept sale is sent.
    odoo->start();
    runTask(controller().beat());
    settle();
    EXPECT_TRUE(controller().state().online());
    EXPECT_EQ(row(second->order.uuid).status, QStringLiteral("synced"));
    EXPECT_EQ(controller().state().pendingCount(), 0);

    auto rows = app.folder.store().listOrders(1, {}, 10, SqliteStore::OrderAge::oldestFirst);
    rows.waitForFinished();
    std::cout << "---- journal\n";
    for (const PendingOrder& order : rows.result()) {
        std::cout << order.uuid.toStdString() << "  " << order.reference.toStdString() << "  "
                  << order.status.toStdString() << '\n';
    }
    EXPECT_EQ(rows.result().size(), 2);
}

// A sale put back to draft, corrected and paid: the server updates its order. A second copy of that correction, paid
// as well (another till, or a copy that should never have been opened), reaches a server that holds the order paid:
// its answer says so, the copy ends as the server's order, and the till tells the money it took as in no record,
// never as a recorded sale. The server keeps one order with one payment.
TEST_F(WholeSale, ASecondCopyOfAPaidCorrectionIsToldAsMoneyToGiveBack) {
    connectToFakeServer(app, *odoo);
    ASSERT_TRUE(signInEmployee(app, 1, QStringLiteral("1234")));
    settle();
    std::optional<Product> article;
    for (const Product& p : controller().state().catalog()->products()) {
        if (taxedLikeTheServer(p) && !p.toWeight() && (!article || p.lstPrice() < article->lstPrice())) {
            article = p;
        }
    }
    ASSERT_TRUE(article);
    ASSERT_TRUE(pos().addProduct(*article));
    const std::optional<SaleOutcome> sold = runTask(pos().quickPay(cash(), std::nullopt));
    settle();
    ASSERT_TRUE(sold && sold->state == SaleState::confirmed);
    const FakeJson id = (*row(sold->order.uuid).result)["id"];
    const FakeJson draft = odoo->executeKw("reset_order_to_draft", FakeJson::array({1, id}))["result"];
    ASSERT_EQ(draft.value("state", ""), "draft") << draft.dump();
    const QString name = QString::fromStdString(draft["name"].get<std::string>());
    const QString uuid = QString::fromStdString(draft["uuid"].get<std::string>());
    const Json correction{{"lines", Json::array({Json{{"product_id", article->id()}, {"qty", 2}}})},
                          {"expected_total", 0}};

    std::vector<SaleOutcome> copies;
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_EQ(pos().reopenCorrection(correction, name, uuid), PosController::CorrectionCopy::opened);
        const std::optional<SaleOutcome> paid = runTask(pos().quickPay(cash(), std::nullopt));
        settle();
        ASSERT_TRUE(paid) << copy;
        EXPECT_EQ(paid->state, SaleState::confirmed) << copy;
        EXPECT_TRUE(pos().state().cart().isEmpty()) << copy;
        ASSERT_NE(pos().state().lastSale(), nullptr);
        EXPECT_EQ(pos().state().lastSale()->paymentNotRecorded, copy == 1) << copy;
        copies.push_back(*paid);
    }
    EXPECT_EQ(copies[0].recordedBefore, RecordedBefore::no) << "the first copy's payment is the order's";
    EXPECT_EQ(copies[1].recordedBefore, RecordedBefore::anotherCopy) << "the second copy was told as a recorded sale";
    const LastSale told = *pos().state().lastSale();
    EXPECT_FALSE(told.receipt) << "the earlier copy's receipt is not this sale's";

    const FakeJson order = odoo->executeKw("get_order", FakeJson::array({1, id}))["result"];
    EXPECT_EQ(order.value("payments", FakeJson::array()).size(), 1u) << order.dump(1);
    EXPECT_NEAR(order.value("amount_total", 0.0), copies[0].order.total, 0.001);
    EXPECT_EQ(odoo->requests("submit_order").size(), 3u);
    EXPECT_EQ(odoo->executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 50}})["result"].size(), 1u)
        << "one order on the server";

    // The program stops before the cashier gave the money back: started again, the card of the last sale, rebuilt
    // from its journal row, still says the payment is to be given back, with the figures this copy took.
    settle();
    app.restart();
    connectToFakeServer(app, *odoo);
    ASSERT_TRUE(signInEmployee(app, 1, QStringLiteral("1234")));
    settle();
    ASSERT_NE(pos().state().lastSale(), nullptr);
    const LastSale& rebuilt = *pos().state().lastSale();
    EXPECT_EQ(rebuilt.uuid, uuid);
    EXPECT_EQ(rebuilt.state, SaleState::confirmed);
    EXPECT_TRUE(rebuilt.paymentNotRecorded) << "after a restart the card says the payment was recorded";
    EXPECT_FALSE(rebuilt.receipt);
    EXPECT_FALSE(rebuilt.receiptOwed) << "no receipt of this sale is owed";
    EXPECT_NEAR(rebuilt.figures.total, told.figures.total, 0.001);
    EXPECT_NEAR(rebuilt.figures.paid, told.figures.paid, 0.001);
    ASSERT_TRUE(pos().state().message());
    EXPECT_EQ(pos().state().message()->key, QStringLiteral("sale.correction_recorded_before_msg"));
    EXPECT_EQ(odoo->requests("submit_order").size(), 3u) << "nothing sent again";
}

}  // namespace
}  // namespace corvel::test
