/*
 * Puts sales in the till's store without sending them, scripts how the fake server answers, then
 * runs a flush, retry, cancellation or withdrawal and compares two records: the sale's row in the
 * store and the fake server's log of requests. A sale starts as pending and ends as synced,
 * conflict or cancelled, and a conflict can still be retried or withdrawn. The fixture's service,
 * store, clock and fake server are shared by the steps of a test, so order matters: a fault stays
 * in force until another for the same method replaces it or the faults are cleared, and the log
 * grows until it is cleared.
 */
#include "core/uuid.h"
#include "order_fixture.h"

using namespace corvel;
using namespace corvel::test;

namespace {

using QueueTest = OrderServerTest;

// Runs two tasks side by side on one event loop, as two screens would start them.
template <typename A, typename B>
std::pair<A, B> together(QCoro::Task<A> first, QCoro::Task<B> second) {
    // Optional, so that a result type needs no default constructor. Both are filled once the event
    // loop below has run the tasks to their end.
    std::optional<A> a;
    std::optional<B> b;
    // These coroutines use the locals by reference. That holds because runTask does not return
    // before both() has finished, so the lambdas and the results outlive them.
    auto runA = [&]() -> QCoro::Task<bool> {
        a = co_await std::move(first);
        co_return true;
    };
    auto runB = [&]() -> QCoro::Task<bool> {
        b = co_await std::move(second);
        co_return true;
    };
    auto both = [&]() -> QCoro::Task<bool> {
        // A QCoro task starts when it is called and runs to its first suspension, so both are
        // under way before either is awaited. Awaiting runA() directly would still collect both
        // results, but would hold back runB until the first was over.
        auto ta = runA();
        auto tb = runB();
        co_await std::move(ta);
        co_await std::move(tb);
        co_return true;
    };
    runTask(both());
    return {std::move(*a), std::move(*b)};
}

// A lost connection says something about the server, not about the sale, so the flush ends there
// instead of trying the rest. The sales behind it keep their place for the next flush.
TEST_F(QueueTest, FlushSendsOldestFirstAndStopsAtTheFirstUnreachableSale) {
    std::vector<QString> uuids;
    for (int i = 0; i < 3; ++i)
        uuids.push_back(sell(m_till->sale(1, i), false).order.uuid);
    // The uuid limits the fault to the middle sale: the first goes through and the third would too
    // if it were sent.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "close"}, {"uuid", uuids[1].toStdString()}});
    // The flush returns the number of sales it got recorded, not the number it tried: here two
    // were tried and one was synced.
    EXPECT_EQ(runTask(m_service->flushPending(1)), 1);
    // The request that was cut is in the log as well, since the fake server notes it before
    // closing the connection.
    EXPECT_EQ(submitted(), (std::vector<std::string>{uuids[0].toStdString(), uuids[1].toStdString()}));
    EXPECT_EQ(row(uuids[0]).status, "synced");
    EXPECT_EQ(row(uuids[1]).status, "pending");
    EXPECT_EQ(row(uuids[1]).attempts, 1);
    EXPECT_EQ(row(uuids[1]).lastErrorCode, QString("NETWORK"));
    // Zero attempts shows that the third sale was not tried at all, rather than tried and failed.
    EXPECT_EQ(row(uuids[2]).attempts, 0);

    m_odoo.clearFaults();
    // Without this the log would still hold the two requests of the first flush, and the
    // comparison below would see four.
    m_odoo.clearLog();
    EXPECT_EQ(runTask(m_service->flushPending(1)), 2);
    EXPECT_EQ(submitted(), (std::vector<std::string>{uuids[1].toStdString(), uuids[2].toStdString()}));
    // The second argument of the call carries the offline flag, which tells the server that the
    // sale was made earlier and is being sent from the queue.
    for (const auto& call : m_odoo.requests("submit_order"))
        EXPECT_EQ(call["args"][1]["offline"], true);
    EXPECT_EQ(runTask(m_service->flushPending(1)), 0);

    // Without a module client nothing is sent.
    sell(m_till->sale(1), false);
    m_service->setApi(nullptr);
    EXPECT_EQ(runTask(m_service->flushPending(1)), 0);
    // The sale is still counted as unsynced: a flush without a client leaves the queue untouched
    // instead of failing the sale.
    EXPECT_EQ(await(m_store->countUnsynced(1)), 1);
}

// A sale refused because no session is open can succeed later unchanged, so it stays pending. A
// sale refused for what it contains would be refused again, so it becomes a conflict and leaves
// the flushes until someone acts on it.
TEST_F(QueueTest, SessionRefusalsWaitAndOtherRefusalsBecomeConflicts) {
    std::vector<QString> uuids;
    for (int i = 0; i < 4; ++i)
        uuids.push_back(sell(m_till->sale(1, i), false).order.uuid);
    // Refuses one sale by its uuid. A second call replaces the first refusal, as both are for
    // submit_order.
    auto refuse = [&](const QString& uuid, const char* code) {
        m_odoo.setFault({{"method", "submit_order"},
                         {"kind", "refusal"},
                         {"code", code},
                         {"text", "refused"},
                         {"uuid", uuid.toStdString()}});
    };
    refuse(uuids[0], "NO_OPEN_SESSION");
    // Faults are one per method: the other refusals go through a second flush.
    processEvents();
    m_changes = 0;
    // Three of four: unlike a lost connection, a refusal does not end the flush, and the sales
    // after the refused one are still sent.
    EXPECT_EQ(runTask(m_service->flushPending(1)), 3);
    EXPECT_EQ(row(uuids[0]).status, "pending");
    EXPECT_EQ(row(uuids[0]).attempts, 1);
    // Codes given by the module are stored with the CORVEL: prefix, which keeps them apart from
    // the till's own codes such as NETWORK.
    EXPECT_EQ(row(uuids[0]).lastErrorCode, QString("CORVEL:NO_OPEN_SESSION"));
    EXPECT_EQ(row(uuids[0]).lastError, QString("refused"));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(row(uuids[i]).status, "synced");

    const QString other = sell(m_till->sale(1), false).order.uuid;
    const QString last = sell(m_till->sale(1, 1), false).order.uuid;
    // Lifts the session refusal, so the sale left waiting above can go out with this flush.
    m_odoo.clearFaults();
    refuse(other, "PRODUCT_UNAVAILABLE");
    processEvents();
    // Reset after the pending events are delivered, so that changes announced by the sales just
    // made are not counted as the flush's.
    m_changes = 0;
    EXPECT_EQ(runTask(m_service->flushPending(1)), 2);  // the waiting sale and the last one
    EXPECT_EQ(row(other).status, "conflict");
    EXPECT_EQ(row(other).lastErrorCode, QString("CORVEL:PRODUCT_UNAVAILABLE"));
    EXPECT_EQ(row(last).status, "synced");
    processEvents();
    EXPECT_EQ(m_changes, 4);  // three submissions and the conflict

    // An error of the server itself (it may have saved the sale) is not a refusal: the sale waits.
    const QString failing = sell(m_till->sale(1), false).order.uuid;
    // This fault names no uuid, so it meets whichever sale is submitted. The failing one is the
    // sole sale still pending: the others are synced or in conflict.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "status"}, {"status", 500}});
    EXPECT_EQ(runTask(m_service->flushPending(1)), 0);
    EXPECT_EQ(row(failing).status, "pending");
}

TEST_F(QueueTest, TwoFlushesAtOnceSendEachSaleOnce) {
    std::vector<std::string> uuids;
    for (int i = 0; i < 5; ++i)
        uuids.push_back(sell(m_till->sale(1, i), false).order.uuid.toStdString());
    // The delay keeps the first flush waiting on the network while the second one starts. With
    // instant answers they might not overlap.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "delay"}, {"delay_ms", 50}});
    const auto [first, second] = together(m_service->flushPending(1), m_service->flushPending(1));
    // Which of the two does the work is left open. The sum shows that all five were sent, and the
    // minimum of zero that one flush sent them all while the other stood aside, rather than both
    // sharing the queue.
    EXPECT_EQ(first + second, 5);
    EXPECT_EQ(std::min(first, second), 0);
    EXPECT_EQ(submitted(), uuids);
}

TEST_F(QueueTest, FlushLeavesASubmissionUnderWayAloneAndDoesNotSendItAgain) {
    // A sale left pending by an earlier failure, then an online sale whose answer is slow, with a flush meanwhile.
    const QString older = sell(m_till->sale(1), false).order.uuid;
    // With nth at 1 the delay holds the first submission alone, and the next one is answered at
    // once.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "delay"}, {"delay_ms", 800}, {"nth", 1}});
    m_clock.advanceMs(1000);
    // The online checkout saves its own row, which a flush could take for a sale waiting to be
    // sent. The flush must count the older sale alone and leave the other to the checkout.
    const auto [outcome, flushed] = together(m_service->checkout(m_till->sale(2, 1), true), m_service->flushPending(1));
    EXPECT_EQ(outcome.state, SaleState::confirmed);
    EXPECT_EQ(flushed, 1);
    // Two requests for two sales, each uuid once. The order between them is not checked.
    const auto sent = submitted();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), older.toStdString()), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), outcome.order.uuid.toStdString()), 1);
}

TEST_F(QueueTest, ASaleWithdrawnDuringAFlushIsNotSent) {
    // The cashier reopens the third sale while the flush is still busy with the first: the flush must not send it
    // afterwards, or the corrected sale would be recorded twice.
    std::vector<QString> uuids;
    for (int i = 0; i < 3; ++i)
        uuids.push_back(sell(m_till->sale(1, i), false).order.uuid);
    // Every submission is held for 300 ms, so the withdrawal can finish long before the flush
    // reaches the third sale. The flush therefore cannot rely on what the rows said when it began.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "delay"}, {"delay_ms", 300}});
    const auto [flushed, withdrawn] = together(m_service->flushPending(1), m_service->withdrawForCorrection(uuids[2]));
    EXPECT_EQ(flushed, 2);
    EXPECT_EQ(withdrawn.status, "cancelled");
    EXPECT_EQ(submitted(), (std::vector<std::string>{uuids[0].toStdString(), uuids[1].toStdString()}));
    EXPECT_EQ(row(uuids[2]).lastErrorCode, QString("REOPENED"));
}

TEST_F(QueueTest, AFlushTakesTheOldest500) {
    // 600 journaled rows written straight to the store, a second apart.
    const CheckoutRequest request = m_till->sale(1);
    std::vector<QString> uuids;
    // An hour back, so that even the newest row, 600 seconds after the start, lies in the past.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int i = 0; i < 600; ++i) {
        PendingOrder order;
        order.uuid = newUuid();
        order.configId = 1;
        order.sessionId = m_till->session().id();
        // Row 0 is dated start + 600 s and row 599 start + 1 s. Saving order and age run opposite
        // ways, so a flush that followed the order of saving would fail here.
        order.createdAt = start.addSecs(600 - i);  // saved newest first
        order.payload = OrderService::buildPayload(request, 1000 + i, order.uuid, order.createdAt, true);
        order.total = request.totals.total;
        order.reference = "Order " + QString::number(i);
        order.offline = true;
        await(m_store->saveOrder(order));
        uuids.push_back(order.uuid);
    }
    // Refused for want of a session, the sales stay pending and the flush goes through all of them, quickly.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "NO_OPEN_SESSION"}});
    // Zero, because each sale is refused; that the flush did its work shows in the log and in the
    // attempts.
    EXPECT_EQ(runTask(m_service->flushPending(1)), 0);
    const auto sent = submitted();
    // Stops the test on a wrong size, as the loop below computes an index from it. For i = 0 it
    // expects uuids[599], the oldest, and for i = 499 uuids[100], the last one taken.
    ASSERT_EQ(sent.size(), 500u);
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(sent[i], uuids[599 - i].toStdString()) << i;
    EXPECT_EQ(row(uuids[100]).attempts, 1);
    EXPECT_EQ(row(uuids[99]).attempts, 0);  // the newest 100 wait for the next flush
}

// A retry sends one sale on request, also from conflict, and reports a failure to its caller as an
// exception, where a flush notes it in the row and returns a count.
TEST_F(QueueTest, RetrySendsOnlyUnsyncedSales) {
    const QString uuid = sell(m_till->sale(1), false).order.uuid;
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "PRODUCT_UNAVAILABLE"}});
    runTask(m_service->flushPending(1));
    ASSERT_EQ(row(uuid).status, "conflict");

    // Close in name to the code used next, but treated as an ordinary refusal: the sale stays in
    // conflict. NO_OPEN_SESSION is the one that puts it back to pending.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "SESSION_NOT_OPEN"}});
    EXPECT_EQ(failureOf(m_service->retry(uuid)).code(), "CORVEL:SESSION_NOT_OPEN");
    EXPECT_EQ(row(uuid).status, "conflict");
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "NO_OPEN_SESSION"}});
    EXPECT_EQ(failureOf(m_service->retry(uuid)).code(), "CORVEL:NO_OPEN_SESSION");
    EXPECT_EQ(row(uuid).status, "pending");
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "close"}});
    const AppException unreachable = failureOf(m_service->retry(uuid));
    EXPECT_TRUE(unreachable.retryable());
    EXPECT_EQ(row(uuid).status, "pending");
    // One attempt by the flush and one by each of the three retries, whether refused or cut: 1 + 3
    // = 4.
    EXPECT_EQ(row(uuid).attempts, 4);

    m_service->setApi(nullptr);
    const AppException noApi = failureOf(m_service->retry(uuid));
    EXPECT_EQ(noApi.code(), "NETWORK");
    EXPECT_EQ(noApi.details(), "no api");
    // Still 4: with no client nothing is sent, so no attempt is counted.
    EXPECT_EQ(row(uuid).attempts, 4);

    m_service->setApi(m_api);
    m_odoo.clearFaults();
    const PendingOrder synced = runTask(m_service->retry(uuid));
    EXPECT_EQ(synced.status, "synced");
    EXPECT_EQ(row(uuid).status, "synced");
    EXPECT_EQ(m_odoo.requests("submit_order").back()["args"][1]["offline"], true);

    EXPECT_EQ(failureOf(m_service->retry(uuid)).code(), "ORDER_ALREADY_RECORDED");
    const QString withdrawn = sell(m_till->sale(1), false).order.uuid;
    runTask(m_service->withdrawForCorrection(withdrawn));
    // Taken after the withdrawal, to show that the two retries below are turned down from the
    // store alone, without submitting anything.
    const size_t sentBefore = submitted().size();
    EXPECT_EQ(failureOf(m_service->retry(withdrawn)).details(), "order cancelled");
    EXPECT_EQ(failureOf(m_service->retry(newUuid())).details(), "unknown order");
    EXPECT_EQ(submitted().size(), sentBefore);
    EXPECT_EQ(row(withdrawn).status, "cancelled");
}

// Cancelling a sale the server already holds would leave a recorded sale that the till believes
// gone. So the server is asked first: false means it has the sale and the row becomes synced, true
// means the row was cancelled.
TEST_F(QueueTest, CancelIfAbsentAsksTheServerFirst) {
    // The server received this one but its answer was lost.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "close_after"}});
    // An online sale whose answer was lost stays pending with its attempt made, which is the doubt
    // that cancelIfAbsent has to settle.
    const SaleOutcome held = sell(m_till->sale(2));
    m_odoo.clearFaults();
    ASSERT_EQ(held.order.status, "pending");
    EXPECT_FALSE(runTask(m_service->cancelIfAbsent(held.order.uuid)));
    const PendingOrder synced = row(held.order.uuid);
    EXPECT_EQ(synced.status, "synced");
    ASSERT_TRUE(synced.result);
    EXPECT_EQ(ReceiptData::fromServer(*synced.result).reference, held.order.reference);  // the order record

    const QString absent = sell(m_till->sale(1), false).order.uuid;
    EXPECT_TRUE(runTask(m_service->cancelIfAbsent(absent)));
    EXPECT_EQ(row(absent).status, "cancelled");
    // A cancelled row gets this time too, although it was not submitted.
    EXPECT_TRUE(row(absent).syncedAt);
    EXPECT_TRUE(m_log.all().contains("cancelled by user after server check"));
    EXPECT_EQ(runTask(m_service->flushPending(1)), 0);
    const auto sent = submitted();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), absent.toStdString()), 0);

    m_service->setApi(nullptr);
    // The row is already cancelled, yet the missing client is what gets reported.
    EXPECT_EQ(failureOf(m_service->cancelIfAbsent(absent)).code(), "NETWORK");
}

TEST_F(QueueTest, WithdrawForCorrection) {
    // Synced, and held by the server without the till knowing: both already recorded.
    const QString synced = sell(m_till->sale(1)).order.uuid;
    EXPECT_EQ(failureOf(m_service->withdrawForCorrection(synced)).code(), "ORDER_ALREADY_RECORDED");
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "close_after"}});
    const QString unknownToTill = sell(m_till->sale(1, 1)).order.uuid;
    m_odoo.clearFaults();
    // The check with the server finds the sale, so the withdrawal fails, and the row is brought up
    // to date as synced on the way.
    EXPECT_EQ(failureOf(m_service->withdrawForCorrection(unknownToTill)).code(), "ORDER_ALREADY_RECORDED");
    EXPECT_EQ(row(unknownToTill).status, "synced");

    // Pending and absent from the server: withdrawn.
    const QString pending = sell(m_till->sale(1, 2), false).order.uuid;
    const PendingOrder withdrawn = runTask(m_service->withdrawForCorrection(pending));
    EXPECT_EQ(withdrawn.status, "cancelled");
    EXPECT_EQ(withdrawn.lastErrorCode, QString("REOPENED"));
    EXPECT_EQ(withdrawn.lastError, QString("Reopened in the cart for correction"));
    EXPECT_TRUE(withdrawn.syncedAt);
    EXPECT_EQ(row(pending).status, "cancelled");
    // The same code also answers for a sale already withdrawn, so it cannot be taken as proof that
    // the server holds it.
    EXPECT_EQ(failureOf(m_service->withdrawForCorrection(pending)).code(), "ORDER_ALREADY_RECORDED");
    // The cart could not take the sale back: it returns to the queue as it was, and goes out.
    PendingOrder before = withdrawn;
    // Rebuilds the row as it stood before the withdrawal by undoing the four fields that the
    // withdrawal set.
    before.status = "pending";
    before.lastErrorCode.reset();
    before.lastError.reset();
    before.syncedAt.reset();
    runTask(m_service->restoreWithdrawn(before));
    EXPECT_EQ(row(pending).status, "pending");
    EXPECT_EQ(runTask(m_service->flushPending(1)), 1);
    // Writing the old row back blindly would make a synced sale pending again, and the next flush
    // would send it a second time.
    runTask(m_service->restoreWithdrawn(before));  // no longer withdrawn: left alone
    EXPECT_EQ(row(pending).status, "synced");

    // Offline: a pending sale must be checked with the server first; a refused one can go.
    const QString stillPending = sell(m_till->sale(1, 3), false).order.uuid;
    const QString conflict = sell(m_till->sale(1, 4), false).order.uuid;
    m_odoo.setFault({{"method", "submit_order"},
                     {"kind", "refusal"},
                     {"code", "PRODUCT_UNAVAILABLE"},
                     {"uuid", conflict.toStdString()}});
    // A fault for another method stands beside the one above. Submissions still work, while each
    // check of an order's status is cut.
    m_odoo.setFault({{"method", "get_order_status"}, {"kind", "close"}});
    runTask(m_service->flushPending(1));
    ASSERT_EQ(row(conflict).status, "conflict");
    // This sale goes out with the flush despite its name, so the pending case below needs a new
    // one.
    ASSERT_EQ(row(stillPending).status, "synced");

    const QString offlinePending = sell(m_till->sale(1, 5), false).order.uuid;
    // A conflict whose check fails for reachability is withdrawn; a pending one is not.
    EXPECT_EQ(failureOf(m_service->withdrawForCorrection(offlinePending)).code(), "NETWORK");
    // The server refused this sale earlier, so it is known not to be recorded, and the withdrawal
    // can go ahead without the check. For a pending sale nothing is known, and withdrawing it
    // blindly could lead to a double record.
    const PendingOrder unchecked = runTask(m_service->withdrawForCorrection(conflict));
    EXPECT_EQ(unchecked.status, "cancelled");
    // The row as it was read, not what a failed check left of it.
    EXPECT_EQ(unchecked.uuid, conflict);
    EXPECT_EQ(row(conflict).status, "cancelled");
    EXPECT_EQ(row(conflict).lastErrorCode, QString("REOPENED"));
    m_service->setApi(nullptr);
    const AppException offline = failureOf(m_service->withdrawForCorrection(offlinePending));
    EXPECT_EQ(offline.code(), "NETWORK");
    EXPECT_EQ(offline.details(), "check with Odoo first");
    // Marked as retryable, since the same withdrawal can succeed once the server can be asked.
    EXPECT_TRUE(offline.retryable());
    EXPECT_EQ(row(offlinePending).status, "pending");
    EXPECT_TRUE(m_log.all().contains("withdrawn for correction"));
}

// Same rule as for a conflict whose check is cut, but here there is no client to ask with at all.
TEST_F(QueueTest, ConflictWithdrawnOfflineWithoutModuleClient) {
    const QString uuid = sell(m_till->sale(1), false).order.uuid;
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "PRODUCT_UNAVAILABLE"}});
    runTask(m_service->flushPending(1));
    // Removed after the flush, which needs the client to get the refusal that makes the sale a
    // conflict.
    m_service->setApi(nullptr);
    const PendingOrder withdrawn = runTask(m_service->withdrawForCorrection(uuid));
    EXPECT_EQ(withdrawn.status, "cancelled");
    EXPECT_EQ(withdrawn.lastErrorCode, QString("REOPENED"));
}

}  // namespace
