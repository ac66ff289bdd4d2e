// A program that stops in the middle of a sale, as a crash leaves the database: the journal is the one record of
// the sale, so its cart never comes back to be sold again, and a receipt that never reached the printer is told.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <atomic>
#include <memory>

#include "core/app_exception.h"
#include "data/orders/order_service.h"
#include "data/store/sql_database.h"
#include "data/store/sqlite_store.h"
#include "printing/print_template.h"
#include "support/app/controller_checks.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"
#include "support/wait_until.h"

namespace corvel::test {
namespace {

SaleTillOptions shop() {
    SaleTillOptions options;
    options.changeBoot = [](Json& boot) {
        boot["payment_methods"] = Json::parse(R"([
            {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true},
            {"id": 2, "name": "Carte", "type": "bank", "is_cash_count": false}])");
        boot["config"]["cash_rounding"] = false;
    };
    return options;
}

void goOnline(SaleTill& till) {
    till.app.module->clear("connect");
    till.app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
    till.app.module->answer("get_session_state",
                            Json{{"session", {{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}}});
    till.app.module->answer("session_login", 2);
}

PaymentMethodInfo cash(SaleTill& till) {
    return till.app.controller().state().boot()->paymentMethods().front();
}

QCoro::Task<void> payInCash(PosController* pos, PaymentMethodInfo method, bool* done) {
    co_await pos->quickPay(std::move(method), std::nullopt);
    *done = true;
}

// What the database file holds of one sale at the moment the program is killed.
struct AtTheCrash {
    std::optional<QString> savedCart;
    PendingOrder row;
};

AtTheCrash fileNow(SaleTill& till) {
    AtTheCrash at;
    at.savedCart = till.stored(QStringLiteral("cart.current.1"));
    const QList<PendingOrder> rows = till.app.folder.store().listOrders(1).result();
    if (!rows.isEmpty()) {
        at.row = rows.front();
    }
    return at;
}

std::vector<QString> untoldKeys(PosController& pos) {
    std::vector<QString> keys;
    for (const auto& message : pos.takeUntoldMessages()) {
        keys.push_back(message->key);
    }
    return keys;
}

bool holds(const std::vector<QString>& keys, const char* key) {
    return std::find(keys.begin(), keys.end(), QString::fromLatin1(key)) != keys.end();
}

// F9 with a cart save still waiting; the program is killed while the server answers, or just after its answer
// (before the empty cart's save). The next start shows an empty cart, the sale on the last-sale card, and its
// receipt as not printed, unless receipts do not print here by choice.
TEST(PosRestart, ASaleInTheJournalNeverBringsItsCartBackAndItsLostReceiptIsTold) {
    struct Case {
        const char* name;
        bool whileTheServerAnswers;
        bool receiptsPrint;
    };
    for (const Case& c : {Case{"while the server answers", true, true}, Case{"after its answer", false, true},
                          Case{"receipts off by choice", false, false}}) {
        SCOPED_TRACE(c.name);
        SaleTill till(shop());
        goOnline(till);
        if (!c.receiptsPrint) {
            PrintTemplate slipsOnly = PrintTemplate::defaults(PrintTemplate::thermal);
            slipsOnly.autoPrint = false;
            till.app.folder.store().saveTemplate(1, PrintTemplate::thermal, slipsOnly.toJson()).waitForFinished();
        }
        till.start();
        PosController& pos = till.pos();
        pos.addProduct(till.productById(2), 3);
        pos.cartSaveTick();
        till.settle();
        pos.addProduct(till.productById(5));
        ASSERT_TRUE(pos.cartSaveWaiting());
        till.app.module->answer("submit_order", Json{{"id", 41}, {"name", "Caisse 1/00001"}}, 20);

        bool done = false;
        QCoro::Task<void> sale = payInCash(&pos, cash(till), &done);
        ASSERT_TRUE(waitUntil([&] { return till.app.module->count("submit_order") == 1; }));
        AtTheCrash at;
        if (c.whileTheServerAnswers) {
            at = fileNow(till);
            EXPECT_EQ(at.row.status, QStringLiteral("pending"));
        }
        ASSERT_TRUE(waitUntil([&] { return done; }));
        if (!c.whileTheServerAnswers) {
            EXPECT_TRUE(till.cart().isEmpty());
            at = fileNow(till);
            EXPECT_EQ(at.row.status, QStringLiteral("synced"));
        }
        ASSERT_FALSE(at.row.uuid.isEmpty()) << "the sale is in the journal";
        // The server is gone after the kill: the kept sale stays as the file has it.
        till.app.module->clear("submit_order");
        till.app.module->fail("submit_order", unreachableError());

        // The next start over the file as the kill left it.
        till.restart();
        till.app.folder.setValue(QStringLiteral("cart.current.1"), at.savedCart.value_or(QString()));
        till.app.folder.store().saveOrder(at.row).waitForFinished();
        till.start();
        EXPECT_TRUE(till.cart().isEmpty()) << "the sold cart came back";
        const std::vector<QString> told = untoldKeys(till.pos());
        EXPECT_TRUE(holds(told, "pos.msg_sale_already_recorded"));
        EXPECT_EQ(holds(told, "pos.msg_receipt_not_printed_last"), c.receiptsPrint);
        const LastSale* last = till.state().lastSale();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->uuid, at.row.uuid);
        EXPECT_EQ(last->reference,
                  c.whileTheServerAnswers ? QStringLiteral("Order 00007-002-0001") : QStringLiteral("Caisse 1/00001"));
        EXPECT_EQ(last->state, c.whileTheServerAnswers ? SaleState::pendingOffline : SaleState::confirmed);
        EXPECT_TRUE(last->receipt) << "its reprint is at hand";

        // Told once: the next start is quiet.
        till.restart();
        till.start();
        const std::vector<QString> again = untoldKeys(till.pos());
        EXPECT_FALSE(holds(again, "pos.msg_sale_already_recorded"));
        EXPECT_FALSE(holds(again, "pos.msg_receipt_not_printed_last"));
        EXPECT_FALSE(holds(again, "pos.msg_receipts_not_printed"));
        EXPECT_TRUE(till.cart().isEmpty());
    }
}

// A receipt handed to the print queue, or one the cashier does not want, is not owed; a refused sale brings its
// cart back and owes nothing.
TEST(PosRestart, OnlyAJournaledSaleWhoseReceiptNeverLeftIsOwed) {
    SaleTill till(shop());
    goOnline(till);
    till.start();
    PosController& pos = till.pos();
    OrderService& orders = till.app.services().orderService();
    till.app.module->answer("submit_order", Json{{"id", 41}, {"name", "Caisse 1/00001"}});
    pos.addProduct(till.productById(2));
    const std::optional<SaleOutcome> first = runTask(pos.quickPay(cash(till), std::nullopt));
    pos.addProduct(till.productById(5));
    const std::optional<SaleOutcome> second = runTask(pos.quickPay(cash(till), std::nullopt));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(runTask(orders.receiptsOwed(1)).size(), 2u);
    runTask(orders.settleReceipt(1, first->order.uuid));
    const std::vector<PendingOrder> owed = runTask(orders.receiptsOwed(1));
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(owed[0].uuid, second->order.uuid);

    till.app.module->clear("submit_order");
    till.app.module->fail("submit_order",
                          AppException(QStringLiteral("CORVEL:PRODUCT_UNAVAILABLE"), QStringLiteral("gone")));
    pos.addProduct(till.productById(2), 4);
    const std::optional<SaleOutcome> refused = runTask(pos.quickPay(cash(till), std::nullopt));
    ASSERT_TRUE(refused && refused->state == SaleState::rejected);
    EXPECT_EQ(runTask(orders.receiptsOwed(1)).size(), 1u) << "a cancelled sale owes no receipt";
    till.settle();
    till.restart();
    goOnline(till);
    till.start();
    ASSERT_EQ(till.cart().lines.size(), 1u) << "the refused cart comes back for its correction";
    EXPECT_EQ(till.cart().lines[0].qty, 4);

    // A sale the server may hold stays on screen until it is settled; its saved cart names it and never comes back.
    till.app.module->clear("submit_order");
    till.app.module->fail("submit_order", AppException(ErrorCode::serverError, QStringLiteral("HTTP 500")));
    const std::optional<SaleOutcome> unsure = runTask(till.pos().quickPay(cash(till), std::nullopt));
    ASSERT_TRUE(unsure) << till.messageKey().value_or(QString()).toStdString();
    ASSERT_EQ(unsure->state, SaleState::unconfirmed);
    EXPECT_EQ(till.cart().lines.size(), 1u);
    // Parked, the cart would lose its sale and could be recalled and sold again.
    EXPECT_FALSE(till.pos().holdCurrent());
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_hold_unconfirmed_sale"));
    EXPECT_TRUE(till.state().held().empty());
    EXPECT_EQ(till.cart().saleUuid, unsure->order.uuid);
    till.settle();
    const std::optional<QString> saved = till.stored(QStringLiteral("cart.current.1"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains(unsure->order.uuid) && saved->contains(QStringLiteral("\"lines\"")));
    till.restart();
    till.start();
    EXPECT_TRUE(till.cart().isEmpty());
    ASSERT_NE(till.state().lastSale(), nullptr);
    EXPECT_EQ(till.state().lastSale()->uuid, unsure->order.uuid);
}

// Holds the database's worker at one point of its queue until released.
class WorkerGate {
public:
    explicit WorkerGate(SqlDatabase& database) {
        database.post([open = m_open, entered = m_entered](SqliteConnection&) {
            entered->store(true);
            open->acquire();
        });
    }
    ~WorkerGate() { release(); }
    bool entered() const { return m_entered->load(); }
    void release() {
        if (!m_released) {
            m_released = true;
            m_open->release();
        }
    }

private:
    std::shared_ptr<QSemaphore> m_open = std::make_shared<QSemaphore>(0);
    std::shared_ptr<std::atomic<bool>> m_entered = std::make_shared<std::atomic<bool>>(false);
    bool m_released = false;
};

// A sale controller that goes while it reads the journal for its saved cart's sale, which cannot be read: what
// the read's failure says comes from a controller that is gone, so nothing of it may run. Stepped one wait at a
// time: each step lets the database answer what was asked before it, and resumes what waited for that.
TEST(PosRestart, AControllerGoneWhileItsCartsSaleIsReadTouchesNothing) {
    SaleTill till(shop());
    till.start();
    const QString uuid = QStringLiteral("0b7e6c4a-1d2f-4e5a-9b8c-7d6e5f4a3b2c");
    SqliteStore& store = till.app.folder.store();
    store.database()
        .post([uuid](SqliteConnection& c) {
            c.execute(
                "INSERT INTO orders (uuid, config_id, session_id, created_at, payload, status, total, reference) "
                "VALUES (?, 1, 7, '2026-12-16T10:00:00.000Z', '{}', 'lost', 1.0, 'Order 00007-002-0001')",
                {uuid});
        })
        .waitForFinished();
    // Each controller below makes the value its own cart once it has read it.
    const auto saveCart = [&] {
        store.setValue(QStringLiteral("cart.current.1"), QString::fromStdString(OrderService::endedCart(uuid).dump()))
            .waitForFinished();
    };
    const QString told = QStringLiteral("The sale of the saved cart could not be read");
    const auto makeController = [&] {
        return std::make_unique<PosController>(till.app.services(), till.app.context(),
                                               [](std::vector<Json>) -> QCoro::Task<void> { co_return; });
    };

    till.app.logger.clear();
    saveCart();
    auto kept = makeController();
    ASSERT_TRUE(waitUntil([&] { return kept->runningTasks() == 0; }));
    ASSERT_TRUE(till.app.logger.contains(LogLevel::warning, told)) << "the journal's row is unreadable";
    kept.reset();

    for (int steps = 0;; ++steps) {
        SCOPED_TRACE(steps);
        till.app.logger.clear();
        saveCart();
        auto gate = std::make_unique<WorkerGate>(store.database());
        const auto step = [&] {
            auto next = std::make_unique<WorkerGate>(store.database());
            gate->release();
            ASSERT_TRUE(waitUntil([&] { return next->entered(); }));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            gate = std::move(next);
        };
        auto gone = makeController();
        for (int i = 0; i < steps; ++i) {
            step();
        }
        gone.reset();
        gate->release();
        for (int i = 0; i < 4; ++i) {
            store.database().post([](SqliteConnection&) {}).waitForFinished();
            QCoreApplication::processEvents();
        }
        const bool actedOn =
            till.app.logger.contains(LogLevel::info, QStringLiteral("not restored: the journal holds"));
        EXPECT_EQ(till.app.logger.contains(LogLevel::warning, told), actedOn)
            << "told by the controller that lives on to act on the read, and by no other";
        if (actedOn) {
            break;  // every step before the read's answer has been gone through
        }
        ASSERT_LT(steps, 7);
    }
}

}  // namespace
}  // namespace corvel::test
