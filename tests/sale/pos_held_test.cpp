// Held and reopened sales through the sale controller.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>

#include "core/app_exception.h"
#include "data/store/sqlite_connection.h"
#include "support/app/sale_till.h"

namespace corvel::test {
namespace {

// Every later write of the cart on screen fails, as on a disk that refuses it: the cart stored stays the one written
// before.
void failCartWrites(SaleTill& till) {
    SqliteConnection other(till.app.folder.databasePath().toStdString(), SqliteConnection::Mode::readWrite);
    other.execute(
        "CREATE TRIGGER torn BEFORE UPDATE ON kv WHEN NEW.key = 'cart.current.1' "
        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    other.execute(
        "CREATE TRIGGER torn_insert BEFORE INSERT ON kv WHEN NEW.key = 'cart.current.1' "
        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
}

std::vector<std::string> storedLabels(SaleTill& till) {
    std::vector<std::string> labels;
    const std::optional<QString> text = till.stored(QStringLiteral("held.1"));
    if (text) {
        for (const Json& held : Json::parse(text->toStdString())) {
            labels.push_back(held["label"].get<std::string>());
        }
    }
    return labels;
}

std::vector<std::string> labels(SaleTill& till) {
    std::vector<std::string> all;
    for (const HeldOrder& held : till.state().held()) {
        all.push_back(held.label().toStdString());
    }
    return all;
}

// The manual clock starts at 08:00 UTC, 09:00 in Paris (the tests' time zone).
TEST(PosHeld, HoldTwiceThenRecallSwaps) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    EXPECT_FALSE(pos.holdCurrent());
    EXPECT_FALSE(till.messageKey());
    till.settle();
    EXPECT_FALSE(till.stored(QStringLiteral("held.1"))) << "holding an empty cart stores nothing";

    pos.addProduct(till.productById(2), 2);
    ASSERT_TRUE(pos.holdCurrent());
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_held"));
    EXPECT_EQ(till.state().message()->param(QStringLiteral("label")), QStringLiteral("#1 09:00"));
    EXPECT_TRUE(till.cart().isEmpty());

    pos.addProduct(till.productById(5));
    pos.setPartner(till.partner(7));
    pos.setFiscalPosition(6);
    ASSERT_TRUE(pos.holdCurrent());
    EXPECT_EQ(till.cart().pricelistId, 2) << "the next sale starts with the configuration's choices";
    EXPECT_FALSE(till.cart().partner);
    till.settle();
    EXPECT_EQ(labels(till), (std::vector<std::string>{"#1 09:00", "#2 09:00 · Nadia"}));
    EXPECT_EQ(storedLabels(till), labels(till));

    // Recalling #2 while a sale is in progress parks that sale under the next number, without a customer name.
    till.app.clock.advanceMs(5 * 60 * 1000);
    pos.addProduct(till.productById(1));
    pos.recall(till.state().held()[1].id());
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_recalled"));
    EXPECT_EQ(till.state().message()->param(QStringLiteral("label")), QStringLiteral("#2 09:00 · Nadia"));
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].product.id(), 5);
    EXPECT_EQ(till.cart().selectedUuid, till.lineAt(0));
    EXPECT_EQ(till.cart().partner->id(), 7);
    EXPECT_EQ(till.cart().pricelistId, 1);
    EXPECT_EQ(till.cart().fiscalPositionId, 6) << "the recalled sale's own choices, even outside the configuration";
    till.settle();
    EXPECT_EQ(labels(till), (std::vector<std::string>{"#1 09:00", "#2 09:05"}));
    EXPECT_EQ(storedLabels(till), labels(till));
    EXPECT_FALSE(till.state().held()[1].partner());

    const int64_t revision = till.state().revision();
    pos.recall(QStringLiteral("unknown"));
    EXPECT_EQ(till.state().revision(), revision);

    // Recalling into an empty cart parks nothing; numbers may repeat once sales left the list.
    pos.clearCart();
    pos.recall(till.state().held()[0].id());
    EXPECT_EQ(labels(till), (std::vector<std::string>{"#2 09:05"}));
    pos.addProduct(till.productById(2));
    pos.holdCurrent();
    EXPECT_EQ(labels(till), (std::vector<std::string>{"#2 09:05", "#2 09:05"}));
    EXPECT_TRUE(till.deleted.empty()) << "holds and recalls delete nothing";
}

// A card payment the terminal approved goes with the sale on screen: parking or clearing that sale would lose it,
// and the next attempt would charge the customer again. (A payment the terminal has not answered, the server down,
// is set aside with its sale: the kept card tests walk it.)
TEST(PosHeld, ASaleWithACardPaymentAtTheTerminalIsNeitherParkedNorCleared) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));
    ASSERT_TRUE(pos.holdCurrent());
    pos.addProduct(till.productById(5));
    PaymentLine card(
        PaymentMethodInfo(Json::parse(R"({"id": 2, "name": "Carte", "type": "bank", "terminal": "corvel"})")), 10);
    card.terminalRef = QStringLiteral("00001-001-0002");
    card.approved = true;
    pos.keepTerminalPayment(card);
    ASSERT_EQ(till.cart().terminalPayments.size(), 1u);

    EXPECT_FALSE(pos.holdCurrent());
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_card_payment_kept"));
    pos.clearCartByUser();
    pos.recall(till.state().held()[0].id());
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].product.id(), 5);
    EXPECT_EQ(till.cart().terminalPayments.size(), 1u);
    EXPECT_EQ(till.state().held().size(), 1u);

    // Once the terminal said the payment ended without money, the sale is the cashier's again.
    card.approved = false;
    card.terminalSent = false;
    pos.keepTerminalPayment(card);
    EXPECT_TRUE(till.cart().terminalPayments.empty());
    EXPECT_TRUE(pos.holdCurrent());
    EXPECT_EQ(till.state().held().size(), 2u);
}

TEST(PosHeld, DeletingAHeldSaleReportsItsSoldLines) {
    struct Case {
        const char* name;
        std::optional<QString> editName;
        std::string orderRef;
    };
    for (const Case& c : {Case{"a parked sale", std::nullopt, "#1 09:00 · Nadia"},
                          Case{"an edited order", QStringLiteral("Shop/0042"), "Shop/0042"}}) {
        SCOPED_TRACE(c.name);
        SaleTill till;
        till.start();
        PosController& pos = till.pos();
        pos.addProduct(till.productById(2), 2);
        pos.addProduct(till.productById(5), -1);
        pos.setPartner(till.partner(7));
        pos._cart().editName = c.editName;
        pos._cart().editUuid = c.editName ? std::optional<QString>(QStringLiteral("uuid-42")) : std::nullopt;
        pos.holdCurrent();
        pos.addProduct(till.productById(1));
        pos.holdCurrent();
        ASSERT_EQ(till.state().held().size(), 2u);

        pos.deleteHeld(till.state().held()[0].id());
        ASSERT_EQ(till.deleted.size(), 1u);
        ASSERT_EQ(till.deleted[0].size(), 1u) << "the return line is not reported";
        const Json& entry = till.deleted[0][0];
        EXPECT_EQ(entry["deletion_type"], "order_deleted");
        EXPECT_EQ(entry["order_ref"], c.orderRef);
        EXPECT_EQ(entry["order_uuid"], c.editName ? Json("uuid-42") : Json());
        EXPECT_EQ(entry["partner_id"], 7);
        EXPECT_EQ(entry["product_id"], 2);
        EXPECT_EQ(entry["qty"], 2.0);
        EXPECT_EQ(entry["qty_before"], 2.0);
        EXPECT_EQ(entry["qty_after"], 0.0);
        EXPECT_NEAR(entry["price_unit"].get<double>(), 2.7, 1e-9) << "priced with the held sale's pricelist";
        EXPECT_NEAR(entry["price_subtotal_incl"].get<double>(), 5.4, 1e-9) << "and its fiscal position";
        till.settle();
        EXPECT_EQ(storedLabels(till).size(), 1u);
        EXPECT_EQ(labels(till).size(), 1u);
        EXPECT_EQ(till.cart().lines.size(), 0u) << "the cart is not touched";
    }
}

TEST(PosHeld, AFailedWriteOfTheHeldListIsShown) {
    SaleTill till;
    till.start();
    {
        SqliteConnection other(till.app.folder.databasePath().toStdString(), SqliteConnection::Mode::readWrite);
        other.execute(
            "CREATE TRIGGER full_disk BEFORE INSERT ON kv WHEN NEW.key LIKE 'held.%' "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));
    ASSERT_TRUE(pos.holdCurrent());
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_held"));
    till.settle();
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_held_save_failed"));
    EXPECT_TRUE(till.state().message()->warning);
    EXPECT_EQ(till.state().held().size(), 1u) << "the list in memory keeps the sale";
    EXPECT_EQ(till.app.logger.texts(LogLevel::warning).filter(QStringLiteral("Held sales not saved")).size(), 1);
}

// A sale held is in the held list or in the cart saved on screen, never in both: a kill between two writes would bring
// it back on screen at the start and in the list, to be sold and recalled again. Here the cart's write fails, as a
// kill before it would leave it: the held list is not written either.
TEST(PosHeld, AHeldSaleIsNeverStoredBothHeldAndOnScreen) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));
    const auto cartSaved = [&] { return !till.stored(QStringLiteral("cart.current.1")).value_or(QString()).isEmpty(); };
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && !cartSaved();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        till.settle();
    }
    ASSERT_TRUE(cartSaved());
    failCartWrites(till);
    ASSERT_TRUE(pos.holdCurrent());
    till.settle();
    const bool held = !storedLabels(till).empty();
    const bool onScreen = cartSaved();
    EXPECT_NE(held, onScreen) << "held " << held << ", on screen " << onScreen;
}

// The products of every sale stored, held or saved on screen: what a start after a kill would bring back.
std::vector<int64_t> storedSaleProducts(SaleTill& till) {
    std::vector<int64_t> products;
    const auto add = [&products](const Json& sale) {
        for (const Json& line : sale.value("lines", Json::array())) {
            products.push_back(line.value("product_id", int64_t{0}));
        }
    };
    for (const Json& held :
         Json::parse(till.stored(QStringLiteral("held.1")).value_or(QStringLiteral("[]")).toStdString())) {
        add(held);
    }
    const QString cart = till.stored(QStringLiteral("cart.current.1")).value_or(QString());
    if (!cart.isEmpty()) {
        add(Json::parse(cart.toStdString()));
    }
    std::sort(products.begin(), products.end());
    return products;
}

// A recall takes a sale off the held list and puts it on screen (parking the sale there was): the two are stored as
// one, or a kill between the writes would lose the recalled sale, or keep the parked one both held and on screen.
// Here the cart's write fails, as a kill before it would leave it.
TEST(PosHeld, ARecallNeverLosesNorDoublesASaleStored) {
    for (const bool saleOnScreen : {false, true}) {
        SCOPED_TRACE(saleOnScreen ? "a sale on screen is parked" : "into an empty cart");
        SaleTill till;
        till.start();
        PosController& pos = till.pos();
        pos.addProduct(till.productById(2));
        ASSERT_TRUE(pos.holdCurrent());
        if (saleOnScreen) {
            pos.addProduct(till.productById(5));
        }
        const auto written = [&] {
            for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && pos.cartSaveWaiting();) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            till.settle();
        };
        written();
        const std::vector<int64_t> before = storedSaleProducts(till);
        ASSERT_EQ(before, saleOnScreen ? (std::vector<int64_t>{2, 5}) : (std::vector<int64_t>{2}));
        failCartWrites(till);
        pos.recall(till.state().held()[0].id());
        ASSERT_EQ(till.cart().lines.size(), 1u);
        EXPECT_EQ(till.cart().lines[0].product.id(), 2);
        written();
        EXPECT_EQ(storedSaleProducts(till), before);
    }
}

TEST(PosHeld, AReopenedSaleKeepsItsUuidAndChoices) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    const Json order = Json::parse(R"({
        "lines": [
          {"product_id": 2, "qty": 2, "discount": 10, "price_unit": 2.0, "price_manual": true, "customer_note": "x",
           "barcode": "2000000000015"},
          {"product_id": 5, "qty": 1, "price_unit": 0.125, "price_manual": false},
          {"product_id": 404, "qty": 1, "price_unit": 9, "price_manual": false}],
        "partner_id": 8, "pricelist_id": 1, "fiscal_position_id": "5", "to_invoice": true, "note": "rappeler",
        "expected_total": 4.11})");

    pos.reopenRefusedSale(order, QStringLiteral("Shop/0042"), QStringLiteral("Shop/0042"), QStringLiteral("uuid-42"));
    till.settle();
    EXPECT_FALSE(till.stored(QStringLiteral("held.1")).value_or(QString()).contains(QStringLiteral("Shop/0042")));
    EXPECT_TRUE(till.state().held().empty()) << "an empty cart parks nothing";
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_recalled_missing")) << "product 404 left the catalogue";
    EXPECT_EQ(till.state().message()->param(QStringLiteral("count")).toInt(), 1);
    const Cart& cart = till.cart();
    ASSERT_EQ(cart.lines.size(), 2u);
    EXPECT_EQ(cart.lines[0].manualPrice, 2.0);
    EXPECT_EQ(cart.lines[0].discount, 10);
    EXPECT_EQ(cart.lines[0].customerNote, QStringLiteral("x"));
    EXPECT_EQ(cart.lines[0].scannedBarcode, QStringLiteral("2000000000015"));
    EXPECT_FALSE(cart.lines[1].manualPrice);
    EXPECT_EQ(cart.partner->name(), QStringLiteral("Karim")) << "found among the cached customers";
    EXPECT_EQ(cart.pricelistId, 1);
    EXPECT_EQ(cart.fiscalPositionId, std::nullopt) << "a position that is not an integer is none";
    EXPECT_TRUE(cart.toInvoice);
    EXPECT_EQ(cart.note, QStringLiteral("rappeler"));
    EXPECT_EQ(cart.editUuid, QStringLiteral("uuid-42"));
    EXPECT_EQ(cart.editName, QStringLiteral("Shop/0042"));

    // The uuid survives a hold, a recall and a restart, for the checkout that follows.
    pos.holdCurrent();
    pos.recall(till.state().held()[0].id());
    pos.cartSaveTick();
    till.restart();
    till.start();
    EXPECT_EQ(till.cart().editUuid, QStringLiteral("uuid-42"));
    EXPECT_EQ(till.cart().editName, QStringLiteral("Shop/0042"));

    // Reopening over a sale in progress parks that sale; a customer given by the caller wins.
    till.pos().reopenRefusedSale(Json{{"lines", Json::array({Json{{"product_id", 2}, {"qty", 1}}})}},
                                 QStringLiteral("Shop/0043"), std::nullopt, std::nullopt,
                                 Json{{"id", 99}, {"name", "Samir"}});
    ASSERT_EQ(till.state().held().size(), 1u);
    EXPECT_EQ(till.state().held()[0].editUuid(), QStringLiteral("uuid-42"));
    EXPECT_EQ(till.cart().partner->name(), QStringLiteral("Samir"));
    EXPECT_FALSE(till.cart().editUuid);
    EXPECT_FALSE(till.cart().toInvoice);
}

}  // namespace
}  // namespace corvel::test

namespace corvel::test {
namespace {

void storeRaw(SaleTill& till, const QString& key, const std::string& text) {
    SqliteConnection other(till.app.folder.databasePath().toStdString(), SqliteConnection::Mode::readWrite);
    other.execute("UPDATE kv SET value = ? WHERE key = ?", {text, key});
}

TEST(PosHeld, UnreadableEntriesAreKeptAsideAndNeverCostTheOthers) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    for (int product : {2, 5}) {
        pos.addProduct(till.productById(product));
        ASSERT_TRUE(pos.holdCurrent());
    }
    till.settle();
    Json list = Json::parse(till.stored(QStringLiteral("held.1"))->toStdString());
    ASSERT_EQ(list.size(), 2u);
    const Json damaged = Json{{"label", "#? damaged"}, {"lines", "not a list"}};
    list.insert(list.begin() + 1, damaged);
    list.push_back(42);
    storeRaw(till, QStringLiteral("held.1"), list.dump());

    till.restart();
    till.start();
    EXPECT_EQ(labels(till), (std::vector<std::string>{"#1 09:00", "#2 09:00"}));
    EXPECT_EQ(till.app.logger.texts(LogLevel::warning).filter(QStringLiteral("kept aside")).size(), 2);
    // The cashier is told once what could not be read.
    ASSERT_TRUE(till.state().message());
    EXPECT_EQ(till.state().message()->key, QStringLiteral("pos.msg_held_unreadable"));
    EXPECT_EQ(till.state().message()->param(QStringLiteral("n")).toInt(), 2);

    // The next hold saves the readable ones, the new one, and the unreadable ones as they were.
    till.pos().addProduct(till.productById(1));
    ASSERT_TRUE(till.pos().holdCurrent());
    till.settle();
    const Json saved = Json::parse(till.stored(QStringLiteral("held.1"))->toStdString());
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), damaged), 1);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), Json(42)), 1);
    EXPECT_EQ(labels(till).size(), 3u);

    // A list that is not JSON at all is kept whole beside the next hold.
    storeRaw(till, QStringLiteral("held.1"), "{not json");
    till.restart();
    till.start();
    EXPECT_TRUE(till.state().held().empty());
    ASSERT_TRUE(till.state().message());
    EXPECT_EQ(till.state().message()->key, QStringLiteral("pos.msg_held_list_unreadable"));
    till.pos().addProduct(till.productById(2));
    ASSERT_TRUE(till.pos().holdCurrent());
    till.settle();
    const Json kept = Json::parse(till.stored(QStringLiteral("held.1"))->toStdString());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), Json("{not json")), 1);
}

// A list nested deeper than any stored form of ours is set aside whole, like text that is not JSON: copying or
// reading it would overflow the stack on every start.
TEST(PosHeld, AListNestedWithoutBoundIsSetAsideWhole) {
    SaleTill till;
    till.start();
    till.pos().addProduct(till.productById(5));
    ASSERT_TRUE(till.pos().holdCurrent());
    till.settle();
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    storeRaw(till, QStringLiteral("held.1"), deep);
    till.restart();
    till.start();
    EXPECT_TRUE(till.state().held().empty());
    ASSERT_TRUE(till.state().message());
    EXPECT_EQ(till.state().message()->key, QStringLiteral("pos.msg_held_list_unreadable"));
    till.pos().addProduct(till.productById(2));
    ASSERT_TRUE(till.pos().holdCurrent());
    till.settle();
    const Json kept = Json::parse(till.stored(QStringLiteral("held.1"))->toStdString());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), Json(deep)), 1);
}

// A sale whose line the recall refuses is not reopened: the caller hears of it (and puts the sale back where it
// was) instead of a sale that lives only in memory.
TEST(PosHeld, AReopenThatCannotBeRecalledRaisesAndChangesNothing) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));
    const Json order = Json::parse(R"({"lines": [{"product_id": 2, "qty": 1}, {"product_id": 5, "qty": "two"}],
                                       "expected_total": 4})");
    try {
        pos.reopenRefusedSale(order, QStringLiteral("Shop/0050"));
        ADD_FAILURE() << "a refused recall reported success";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("REOPEN_FAILED"));
    }
    till.settle();
    EXPECT_TRUE(till.state().held().empty()) << "nothing parked, nothing half reopened";
    ASSERT_EQ(till.cart().lines.size(), 1u) << "the sale in progress stays";
    EXPECT_FALSE(till.cart().editName);
}

// A correction validates its server order under that order's uuid, and the server records the order once: two carts
// of one correction could both be paid, one payment lost. Resuming it brings back the copy on screen untouched
// (nothing parked) or the held copy, across a restart too; another correction is a copy of its own.
TEST(PosHeld, ACorrectionHasOneCopyPerServerOrder) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    const Json order = Json::parse(R"({"lines": [{"product_id": 2, "qty": 1, "price_unit": 3.0}],
                                       "expected_total": 3.6})");
    const QString name42 = QStringLiteral("Shop/0042");
    const QString uuid42 = QStringLiteral("uuid-42");
    EXPECT_EQ(pos.reopenCorrection(order, name42, uuid42), PosController::CorrectionCopy::opened);
    pos.setQty(till.lineAt(0), 3);  // the correction under way

    EXPECT_EQ(pos.reopenCorrection(order, name42, uuid42), PosController::CorrectionCopy::onScreen);
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_correction_open"));
    EXPECT_TRUE(till.state().held().empty()) << "the copy on screen was parked";
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].qty, 3) << "the correction under way was replaced";

    // Held, then another sale started: the held copy comes back, the other sale is parked.
    ASSERT_TRUE(pos.holdCurrent());
    pos.addProduct(till.productById(5));
    EXPECT_EQ(pos.reopenCorrection(order, name42, uuid42), PosController::CorrectionCopy::recalled);
    EXPECT_EQ(till.cart().editUuid, uuid42);
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].qty, 3);
    ASSERT_EQ(till.state().held().size(), 1u);
    EXPECT_FALSE(till.state().held()[0].editUuid()) << "the other sale, parked";

    // Another server order is another correction: its own copy, the first one parked.
    EXPECT_EQ(pos.reopenCorrection(order, QStringLiteral("Shop/0043"), QStringLiteral("uuid-43")),
              PosController::CorrectionCopy::opened);
    ASSERT_EQ(till.state().held().size(), 2u);
    till.settle();
    till.restart();
    till.start();
    EXPECT_EQ(till.pos().reopenCorrection(order, name42, uuid42), PosController::CorrectionCopy::recalled);
    EXPECT_EQ(till.cart().lines.at(0).qty, 3);
    EXPECT_EQ(till.pos().reopenCorrection(order, QStringLiteral("Shop/0043"), QStringLiteral("uuid-43")),
              PosController::CorrectionCopy::recalled);
    EXPECT_EQ(till.pos().reopenCorrection(order, name42, uuid42), PosController::CorrectionCopy::recalled);
    int copies42 = 0;
    for (const HeldOrder& held : till.state().held()) {
        copies42 += held.editUuid() == uuid42 ? 1 : 0;
    }
    EXPECT_EQ(copies42, 0) << "the copy on screen is also held";
    EXPECT_EQ(till.state().held().size(), 2u) << "the other sale and the second correction";
}

// A held copy the sale on screen cannot make way for (a card payment the terminal approved) stays held, said why.
TEST(PosHeld, AHeldCorrectionWaitsForASaleThatCannotBeParked) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    const Json order = Json::parse(R"({"lines": [{"product_id": 2, "qty": 1}], "expected_total": 3.6})");
    pos.reopenCorrection(order, QStringLiteral("Shop/0042"), QStringLiteral("uuid-42"));
    ASSERT_TRUE(pos.holdCurrent());
    pos.addProduct(till.productById(5));
    PaymentLine card(
        PaymentMethodInfo(Json::parse(R"({"id": 2, "name": "Carte", "type": "bank", "terminal": "corvel"})")), 10);
    card.terminalRef = QStringLiteral("00001-001-0002");
    card.approved = true;
    pos.keepTerminalPayment(card);
    ASSERT_TRUE(till.cart().holdsCardPayment());
    EXPECT_EQ(pos.reopenCorrection(order, QStringLiteral("Shop/0042"), QStringLiteral("uuid-42")),
              PosController::CorrectionCopy::held);
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_card_payment_kept"));
    ASSERT_EQ(till.state().held().size(), 1u);
    EXPECT_EQ(till.state().held()[0].editUuid(), QStringLiteral("uuid-42"));
    EXPECT_FALSE(till.cart().editUuid);
}

}  // namespace
}  // namespace corvel::test
