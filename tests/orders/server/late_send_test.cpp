// A sale whose submission the server is still working on when the till stops waiting (its time-out, a cut
// connection): "not in Odoo yet" is not "never". Against the fake server over TLS, which holds the call until the
// test releases it; the till's clock is the test's, so the server's longest request time passes when the test says.

#include <chrono>

#include "core/uuid.h"
#include "data/store/store_time.h"
#include "order_fixture.h"

using namespace corvel;
using namespace corvel::test;

namespace {

using namespace std::chrono_literals;

class LateSend : public OrderServerTest {
protected:
    // The point of sale allows no offline sale: a sale whose answer is lost stays "unconfirmed" on the receipt
    // screen, where the cashier may check and cancel it.
    CheckoutRequest sale(int lines = 2, int salt = 0) const {
        return m_till->sale(lines, salt, m_till->withConfig({{"corvel_offline_sales", false}}));
    }
    // The server's orders of this uuid.
    int onServer(const QString& uuid) {
        int count = 0;
        const FakeJson listed = m_odoo.executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 500}});
        for (const FakeJson& order : listed["result"]) {
            count += order["uuid"] == uuid.toStdString() ? 1 : 0;
        }
        return count;
    }
    // The next submission is held by the server, which goes on with it once released, and the till stops waiting
    // for it: its connection cut, or its own time-out passed.
    void holdNextSubmission(bool cut) {
        FakeJson fault = {{"method", "submit_order"}, {"kind", "delay"}, {"hold", true}, {"times", 1}};
        if (cut) {
            fault["cut_ms"] = 200;
        }
        m_odoo.setFault(fault);
    }
    // A module client that gives up on any call after a second and a half.
    std::shared_ptr<CorvelApi> impatientApi() {
        RpcClientOptions options;
        options.callTimeoutCap = 1500ms;
        return runTask(CorvelApi::connect(clientFor(m_log, true, options),
                                          OdooCredentials(QUrl("https://localhost"), FakeOdoo::db, FakeOdoo::login,
                                                          FakeOdoo::password)))
            .api;
    }
    void useApi(bool impatient) { m_service->setApi(impatient ? impatientApi() : m_api); }
    // A card payment the terminal approved for the amount.
    PaymentLine approvedCard(const QString& reference, double amount) {
        const PaymentMethodInfo& card = m_till->boot().paymentMethods()[2];
        runTask(m_api->terminalPaymentStart(1, card.id(), amount, reference));
        runTask(m_api->terminalPaymentStatus(1, card.id(), reference));
        const Json status = runTask(m_api->terminalPaymentStatus(1, card.id(), reference));
        EXPECT_EQ(status.value("approved", false), true) << status.dump();
        PaymentLine line(card, amount);
        line.terminalRef = reference;
        line.approved = true;
        return line;
    }
};

// Held past the till's time-out, or cut, while the server still works on it: the check cancels nothing and says
// from when its answer counts; the sale lands once, and the next check (or "Retry sending", same uuid) confirms it.
TEST_F(LateSend, ACheckWhileTheServerMayStillRecordTheSaleCancelsNothing) {
    for (const bool cut : {true, false}) {
        for (const bool resend : {false, true}) {
            SCOPED_TRACE(std::string(cut ? "cut" : "timed out") + (resend ? ", sent again" : ", checked again"));
            useApi(!cut);
            holdNextSubmission(cut);
            const SaleOutcome sold = sell(sale(2, resend ? 1 : 0));
            ASSERT_EQ(sold.state, SaleState::unconfirmed);
            const QString uuid = sold.order.uuid;
            ASSERT_EQ(m_odoo.held(), std::vector<std::string>{"submit_order"});
            const PendingOrder waiting = row(uuid);
            ASSERT_TRUE(waiting.sentAt) << "the send's start is on record";

            // The server does not hold it yet: nothing is cancelled, and the answer counts only once the server's
            // longest request time has passed since the send.
            m_clock.advanceMs(30000);
            const AppException told = failureOf(m_service->cancelIfAbsent(uuid));
            EXPECT_EQ(told.code(), "ORDER_MAY_STILL_LAND");
            EXPECT_EQ(StoreTime::parse(told.details().toStdString()),
                      waiting.sentAt->addMSecs(OrderService::kServerRequestLimit.count()));
            EXPECT_EQ(row(uuid).status, "pending");
            EXPECT_EQ(onServer(uuid), 0);
            // A correction is refused likewise: the sale is not taken back while it may land.
            EXPECT_EQ(failureOf(m_service->withdrawForCorrection(uuid)).code(), "ORDER_MAY_STILL_LAND");
            EXPECT_EQ(row(uuid).status, "pending");

            // The server ends its work: the sale is recorded once, whichever way the till settles it.
            EXPECT_EQ(m_odoo.release("submit_order"), 1);
            ASSERT_EQ(onServer(uuid), 1);
            useApi(false);
            if (resend) {
                EXPECT_EQ(runTask(m_service->retry(uuid)).status, "synced");
            } else {
                EXPECT_FALSE(runTask(m_service->cancelIfAbsent(uuid)));
            }
            EXPECT_EQ(row(uuid).status, "synced");
            EXPECT_EQ(onServer(uuid), 1);
            EXPECT_EQ(runTask(m_service->flushPending(1)), 0);
            EXPECT_EQ(onServer(uuid), 1);
        }
    }
    EXPECT_TRUE(m_log.all().contains("may still land there: nothing cancelled"));
}

// Once the longest request time has passed since the last send, "absent" cancels as before; a send answered in so
// many words (here, refused for want of a session) leaves nothing running on the server and no wait; a sale never
// sent waits for nothing either.
TEST_F(LateSend, AnAbsentAnswerCancelsOnceNoSendCanLand) {
    holdNextSubmission(true);
    const QString late = sell(sale()).order.uuid;
    EXPECT_EQ(failureOf(m_service->cancelIfAbsent(late)).code(), "ORDER_MAY_STILL_LAND");
    // The server gave up on it (its own limit): the held call never lands.
    m_odoo.clearFaults();
    m_clock.advanceMs(OrderService::kServerRequestLimit.count());
    EXPECT_TRUE(runTask(m_service->cancelIfAbsent(late)));
    EXPECT_EQ(row(late).status, "cancelled");

    m_odoo.setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "SESSION_NOT_OPEN"}, {"times", 1}});
    const SaleOutcome refused = sell(sale(1, 1));
    ASSERT_EQ(refused.state, SaleState::unconfirmed);
    EXPECT_FALSE(row(refused.order.uuid).sentAt) << "answered: nothing of it is running on the server";
    EXPECT_TRUE(runTask(m_service->cancelIfAbsent(refused.order.uuid)));

    const QString offline = sell(m_till->sale(1, 2), false).order.uuid;
    EXPECT_FALSE(row(offline).sentAt);
    EXPECT_TRUE(runTask(m_service->cancelIfAbsent(offline)));

    // A send cut after an earlier one answered: the cut one's start counts, and survives a restart of the service.
    const QString queued = sell(m_till->sale(1, 3), false).order.uuid;
    holdNextSubmission(true);
    EXPECT_EQ(runTask(m_service->flushPending(1)), 0);
    ASSERT_TRUE(row(queued).sentAt);
    m_service = std::make_unique<OrderService>(*m_store, m_log, m_clock, 10s);
    m_service->setApi(m_api);
    EXPECT_EQ(failureOf(m_service->cancelIfAbsent(queued)).code(), "ORDER_MAY_STILL_LAND");
    m_odoo.clearFaults();
    m_clock.advanceMs(10000);
    EXPECT_TRUE(runTask(m_service->cancelIfAbsent(queued)));
    EXPECT_EQ(onServer(queued), 0);
}

// The server says the sale's card payment is already another sale's: that sale, sent earlier from this till and
// recorded though the till had cancelled it, is this sale. No second order, no refusal left on the cashier's hands,
// and the receipt owed is the recorded one's.
TEST_F(LateSend, ACardPaymentAlreadyUsedSettlesTheSaleAsTheOneTheServerHolds) {
    // A server slower than the till was told: the check cancels what then lands.
    m_service = std::make_unique<OrderService>(*m_store, m_log, m_clock, 1s);
    m_service->setApi(m_api);
    CheckoutRequest first = sale(1);
    first.payments = {approvedCard(QStringLiteral("00001-001-0900"), first.totals.total)};
    CheckoutRequest again = first;
    holdNextSubmission(true);
    const QString earlier = sell(std::move(first)).order.uuid;
    m_clock.advanceMs(2000);
    ASSERT_TRUE(runTask(m_service->cancelIfAbsent(earlier)));
    EXPECT_EQ(m_odoo.release("submit_order"), 1);
    ASSERT_EQ(onServer(earlier), 1);

    const SaleOutcome settled = sell(std::move(again));
    EXPECT_EQ(settled.state, SaleState::confirmed);
    EXPECT_EQ(settled.recordedBefore, RecordedBefore::thisSale);
    EXPECT_EQ(settled.order.uuid, earlier);
    ASSERT_TRUE(settled.receipt);
    EXPECT_FALSE(settled.receipt->reprint);
    EXPECT_EQ(row(earlier).status, "synced");
    EXPECT_EQ(m_odoo.requests("submit_order").size(), 2u);
    const QString refused = QString::fromStdString(m_odoo.requests("submit_order").back()["args"][1]["uuid"]);
    EXPECT_EQ(row(refused).status, "cancelled");
    EXPECT_EQ(row(refused).lastErrorCode, QString("CORVEL:TERMINAL_ALREADY_USED"));
    EXPECT_EQ(onServer(refused), 0);
    const std::vector<PendingOrder> owed = runTask(m_service->receiptsOwed(1));
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(owed[0].uuid, earlier);
}

// The same answer, to a sale whose own send was lost while the earlier copy still waited on the server, settles
// it on every way it is sent again: "Retry sending", the queue, the queue after a restart. The copy ends cancelled
// as that sale, the server holds one order, and one receipt is owed: the recorded sale's.
TEST_F(LateSend, ACardPaymentAlreadyUsedSettlesTheSaleOnEveryWayItIsSentAgain) {
    enum class Way { retry, queue, restart };
    int salt = 0;
    for (const Way way : {Way::retry, Way::queue, Way::restart}) {
        SCOPED_TRACE(way == Way::retry ? "retry" : way == Way::queue ? "queue" : "queue after a restart");
        ++salt;
        m_service = std::make_unique<OrderService>(*m_store, m_log, m_clock, 1s);
        m_service->setApi(m_api);
        CheckoutRequest first = sale(1, salt);
        first.payments = {
            approvedCard(QStringLiteral("00001-001-09%1").arg(salt, 2, 10, QLatin1Char('0')), first.totals.total)};
        CheckoutRequest again = first;
        // The first send is still running on the server when the till, told of a quicker server, cancels it.
        holdNextSubmission(true);
        const QString earlier = sell(std::move(first)).order.uuid;
        m_clock.advanceMs(2000);
        ASSERT_TRUE(runTask(m_service->cancelIfAbsent(earlier)));
        // The same cart, sold again, loses its own answer; then the first send lands.
        m_odoo.setFault({{"method", "submit_order"}, {"kind", "close"}, {"times", 1}});
        const SaleOutcome copy = sell(std::move(again));
        ASSERT_EQ(copy.state, SaleState::unconfirmed);
        const QString refused = copy.order.uuid;
        EXPECT_EQ(m_odoo.release("submit_order"), 1);
        ASSERT_EQ(onServer(earlier), 1);
        const std::size_t sends = m_odoo.requests("submit_order").size();

        if (way == Way::retry) {
            const PendingOrder settled = runTask(m_service->retry(refused));
            EXPECT_EQ(settled.uuid, earlier) << "the sale it turned out to be";
            EXPECT_EQ(settled.status, "synced");
        } else {
            if (way == Way::restart) {
                m_service = std::make_unique<OrderService>(*m_store, m_log, m_clock, 1s);
                m_service->setApi(m_api);
            }
            EXPECT_EQ(runTask(m_service->flushPending(1)), 1);
        }
        EXPECT_EQ(m_odoo.requests("submit_order").size(), sends + 1);
        EXPECT_EQ(row(refused).status, "cancelled");
        EXPECT_EQ(OrderService::recordedAs(row(refused)), earlier);
        EXPECT_EQ(row(earlier).status, "synced");
        EXPECT_EQ(onServer(refused), 0);
        EXPECT_EQ(onServer(earlier), 1);
        const std::vector<PendingOrder> owed = runTask(m_service->receiptsOwed(1));
        ASSERT_EQ(owed.size(), 1u);
        EXPECT_EQ(owed[0].uuid, earlier);
        runTask(m_service->settleReceipt(1, earlier));
        // Settled: the queue sends nothing more, and "Retry sending" has nothing left to send.
        EXPECT_EQ(runTask(m_service->flushPending(1)), 0);
        EXPECT_EQ(failureOf(m_service->retry(refused)).code(), "SERVER_ERROR");
        EXPECT_EQ(m_odoo.requests("submit_order").size(), sends + 1);
    }
}

// A sale refused on a resend while its first send, answer lost, was still running on the server: the refusal says
// nothing of that send. Once it lands, the queue or a check asks the server by the sale's uuid and confirms it.
TEST_F(LateSend, ARefusedSaleTheServerHoldsAfterAllIsConfirmedWhenAsked) {
    for (const bool queue : {true, false}) {
        SCOPED_TRACE(queue ? "the queue" : "the check");
        holdNextSubmission(true);
        const QString uuid = sell(sale(1, queue ? 5 : 6)).order.uuid;
        m_odoo.setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "SESSION_CLOSING"}, {"times", 1}});
        EXPECT_EQ(failureOf(m_service->retry(uuid)).apiCode(), QString("SESSION_CLOSING"));
        ASSERT_EQ(row(uuid).status, "conflict");
        EXPECT_EQ(m_odoo.release("submit_order"), 1);
        ASSERT_EQ(onServer(uuid), 1);
        if (queue) {
            EXPECT_EQ(runTask(m_service->flushPending(1)), 1);
        } else {
            EXPECT_FALSE(runTask(m_service->cancelIfAbsent(uuid)));
        }
        EXPECT_EQ(row(uuid).status, "synced");
        EXPECT_EQ(onServer(uuid), 1);
    }
    // A conflict with no send left in doubt is not asked about again.
    const QString queued = sell(m_till->sale(1, 7), false).order.uuid;
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "SESSION_CLOSING"}, {"times", 1}});
    EXPECT_EQ(runTask(m_service->flushPending(1)), 0);
    ASSERT_EQ(row(queued).status, "conflict");
    const std::size_t asked = m_odoo.requests("get_order_status").size();
    EXPECT_EQ(runTask(m_service->flushPending(1)), 0);
    EXPECT_EQ(m_odoo.requests("get_order_status").size(), asked);
    EXPECT_EQ(row(queued).status, "conflict");
}

// A sale whose first send the server answers as one it already had (a second copy of a correction, sold again):
// confirmed as the server's record, told as paid by the other copy (the money taken is in no record), and recorded
// once.
TEST_F(LateSend, AnAlreadyRecordedAnswerToAFirstSendIsToldAsRecordedBefore) {
    const SaleOutcome first = sell(m_till->sale(1));
    ASSERT_EQ(first.state, SaleState::confirmed);
    EXPECT_EQ(first.recordedBefore, RecordedBefore::no);
    CheckoutRequest copy = m_till->sale(1);
    copy.cart.editUuid = first.order.uuid;
    const SaleOutcome second = sell(std::move(copy));
    EXPECT_EQ(second.state, SaleState::confirmed);
    EXPECT_EQ(second.recordedBefore, RecordedBefore::anotherCopy);
    EXPECT_EQ(onServer(first.order.uuid), 1);
    // Sent again by the queue or "Retry sending", the duplicate answer is the plain confirmation it always was.
    EXPECT_TRUE(m_log.all().contains("the money taken for this copy is in no record"));
}

}  // namespace
