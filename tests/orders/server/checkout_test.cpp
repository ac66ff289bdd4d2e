/*
 * Runs whole checkouts against a test server that can be told to fail, and compares the outcome
 * returned to the till, the row in the journal and the requests the server received. A sale is
 * journaled as pending, then submitted, and its row is updated from the answer. What the failure
 * was decides whether the row is cancelled or stays pending for flushPending to send later. Faults
 * stay in force until cleared, and the journal, log and request list build up within a test, so
 * the order of steps matters.
 */
#include <qcoro/qcorotimer.h>
#include <sqlite3.h>

#include <QFile>
#include <QTimer>

#include "core/json_type_error.h"
#include "core/uuid.h"
#include "order_fixture.h"

using namespace corvel;
using namespace corvel::test;

namespace {

// The status of a row as another process would see it in the database file at this moment.
std::string statusInFile(const QString& dbPath, const QString& uuid) {
    sqlite3* db = nullptr;
    // Stays in place when the file cannot be opened, the query fails or no row is found, so none
    // of these can be taken for a real status.
    std::string status = "<none>";
    // A connection of its own sees what has been committed and nothing of a transaction still
    // open, which is what makes this a check that the row is really in the file.
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT status FROM orders WHERE uuid = ?", -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray key = uuid.toUtf8();
            // SQLITE_TRANSIENT has SQLite copy the bytes, so the statement does not depend on the
            // lifetime of key.
            sqlite3_bind_text(st, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) {
                // Copied into the string at once: the text belongs to the statement and is gone
                // after sqlite3_finalize.
                status = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
            // Has to come before sqlite3_close, which refuses to close a connection that still has
            // statements.
            sqlite3_finalize(st);
        }
    }
    // Outside the condition because a failed open can still hand back a connection to release;
    // closing a null one does nothing.
    sqlite3_close(db);
    return status;
}

using CheckoutTest = OrderServerTest;

TEST_F(CheckoutTest, OnlineSaleIsConfirmedWithTheServersReceiptAndRecord) {
    const auto request = m_till->sale(3);
    const SaleOutcome outcome = sell(request);
    // Stops here on another state, with the error's text, because the lines below read result and
    // receipt, which would then not be there.
    ASSERT_EQ(outcome.state, SaleState::confirmed) << (outcome.error ? outcome.error->toString().toStdString() : "");
    EXPECT_FALSE(outcome.error);
    const PendingOrder& order = outcome.order;
    EXPECT_EQ(order.status, "synced");
    EXPECT_EQ(order.attempts, 1);
    ASSERT_TRUE(order.result);
    EXPECT_TRUE((*order.result)["id"].is_number_integer());
    // The 1 is the first sequence number of this session and login.
    EXPECT_EQ(order.reference, "Order " + OrderService::receiptRef(m_till->session().id(), m_till->loginNumber(), 1));
    ASSERT_TRUE(outcome.receipt);
    EXPECT_FALSE(outcome.receipt->provisional);
    EXPECT_EQ(outcome.receipt->orderName, QString::fromStdString((*order.result)["name"]));
    EXPECT_EQ(outcome.receipt->reference, order.reference);
    EXPECT_NEAR(outcome.receipt->total, request.totals.total, 0.001);

    // What the server received is what the journal holds; the stored row matches the outcome.
    const auto calls = m_odoo.requests("submit_order");
    ASSERT_EQ(calls.size(), 1u);
    // The dumps are compared, so the stored payload must match the one sent down to key order.
    // That is what lets a later flush repeat the same sale.
    EXPECT_EQ(calls[0]["args"][1].dump(), order.payload.dump());
    EXPECT_EQ(calls[0]["args"][1]["offline"], false);
    const PendingOrder stored = row(order.uuid);
    EXPECT_EQ(stored.status, "synced");
    EXPECT_EQ(stored.result, order.result);
    EXPECT_TRUE(stored.syncedAt);
    EXPECT_FALSE(stored.offline);
    EXPECT_EQ(ReceiptData::fromJson(*stored.receipt).reference, order.reference);  // the local receipt is kept
    EXPECT_TRUE(m_log.all().contains("info Sale " + order.reference + " (" + order.uuid + ") journaled, online=true"));
    EXPECT_TRUE(m_log.all().contains("info Sale " + order.reference + " confirmed by Odoo as "));

    // Two sales in one session and login get consecutive numbers; a reserved number is used as it is.
    EXPECT_EQ(sell(m_till->sale(1, 1)).order.payload["sequence_number"], 2);
    // The reservation takes number 3 from the same counter. The sale then uses it without drawing
    // another, so the next sale gets 4, not 5.
    auto reserved = m_till->sale(1, 2);
    reserved.cart.reservedSequence = runTask(m_service->reserveSequence(m_till->session().id(), m_till->loginNumber()));
    EXPECT_EQ(*reserved.cart.reservedSequence, 3);
    EXPECT_EQ(sell(reserved).order.payload["sequence_number"], 3);
    EXPECT_EQ(sell(m_till->sale(1, 3)).order.payload["sequence_number"], 4);

    // Changes arrive from the event loop: one for the journaling and one for the submission of each sale.
    processEvents();
    // Four sales with two changes each; reserving a number adds none.
    EXPECT_EQ(m_changes, 8);
}

TEST_F(CheckoutTest, RowIsPendingInTheFileWhenTheServerReceivesTheOrder) {
    // The answer is held back for 1.5 s, which gives the probe, firing each 20 ms, time to look at
    // the database while the submission is still under way.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "delay"}, {"delay_ms", 1500}});
    const QString requestLog = m_odoo.stateDir() + "/requests.jsonl";
    const auto request = m_till->sale(2);
    std::string seenStatus;
    QString seenUuid;
    QTimer probe;
    probe.setInterval(20);
    // Runs from the event loop while sell() waits for the answer. The uuid is taken from the
    // server's request log and not from the outcome, so what is looked up is the order the server
    // really received.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QFile file(requestLog);
        // Once a status has been seen the probe does nothing more; a later reading would find the
        // row synced and hide the state at the time of the request.
        if (!seenStatus.empty() || !file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.contains("\"submit_order\"")) {
                const auto call = Json::parse(line.toStdString());
                seenUuid = QString::fromStdString(call["args"][1]["uuid"].get<std::string>());
                seenStatus = statusInFile(dbPath(), seenUuid);
            }
        }
    });
    probe.start();
    const SaleOutcome outcome = sell(request);
    probe.stop();
    // Fails also when the probe saw no request at all, as seenUuid is then empty.
    EXPECT_EQ(seenUuid, outcome.order.uuid);
    EXPECT_EQ(seenStatus, "pending");
    EXPECT_EQ(outcome.state, SaleState::confirmed);
    EXPECT_EQ(statusInFile(dbPath(), outcome.order.uuid), "synced");
}

TEST_F(CheckoutTest, OfflineLimitsRefuseBeforeAnythingIsWritten) {
    // A null code means that the sale is accepted; otherwise code and details are those of the
    // error that checkout throws.
    struct Case {
        const char* name;
        Json config;
        double total;  // 0: the sale's own total
        int unsyncedBefore;
        const char* code;
        const char* details;
    };
    // The two limits treat their bound differently. A total of 500 passes a limit of 500 and
    // 500.01 does not, while 3 waiting sales already block a limit of 3 and 2 do not. For both, 0
    // means no limit. The flag has to be the JSON value true: 1 counts as not allowed.
    const std::vector<Case> cases = {
        {"offline not allowed", {{"corvel_offline_sales", false}}, 0, 0, "OFFLINE_NOT_ALLOWED", ""},
        {"offline flag not exactly true", {{"corvel_offline_sales", 1}}, 0, 0, "OFFLINE_NOT_ALLOWED", ""},
        {"above the amount", {{"corvel_offline_max_amount", 500}}, 500.01, 0, "OFFLINE_LIMIT", "amount"},
        {"at the amount", {{"corvel_offline_max_amount", 500}}, 500, 0, nullptr, nullptr},
        {"no amount limit", {{"corvel_offline_max_amount", 0}}, 100000, 0, nullptr, nullptr},
        {"count reached", {{"corvel_offline_max_pending", 3}}, 0, 3, "OFFLINE_LIMIT", "count"},
        {"below the count", {{"corvel_offline_max_pending", 3}}, 0, 2, nullptr, nullptr},
    };
    int64_t cfg = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A point of sale and a session of its own for each case: an empty journal, a sequence starting at 1.
        Json config = c.config;
        config["id"] = ++cfg;
        // Cases that do not set a pending limit get 0, so the sales they journal cannot run into a
        // limit from the till's own configuration.
        config["corvel_offline_max_pending"] = config.value("corvel_offline_max_pending", 0);
        const PosBootstrap boot = m_till->withConfig(config);
        // Fills the journal with offline sales, which nothing sends, so they stay unsynced and
        // count against the limit.
        for (int i = 0; i < c.unsyncedBefore; ++i)
            sell(m_till->sale(1, i, boot), false);
        const size_t before = await(m_store->listOrders(cfg)).size();
        auto request = m_till->sale(1, 0, boot);
        // The session takes the id of the point of sale. The filler sales above run in another
        // session and do not advance its sequence.
        request.session = SessionInfo(Json{{"id", cfg}, {"name", "S"}});
        // Replaces the total alone, so a limit can be met to the cent without building a cart for
        // it.
        if (c.total > 0)
            request.totals.total = c.total;
        if (c.code) {
            const AppException error = failureOf(m_service->checkout(request, false));
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.details(), c.details);
            EXPECT_FALSE(error.retryable());
            EXPECT_EQ(await(m_store->listOrders(cfg)).size(), before);
            // Getting 1 shows that the refused sale used up no sequence number, just as the
            // unchanged row count shows that it left no row.
            EXPECT_EQ(runTask(m_service->reserveSequence(cfg, m_till->loginNumber())), 1);
        } else {
            const SaleOutcome outcome = sell(request, false);
            EXPECT_EQ(outcome.state, SaleState::pendingOffline);
            EXPECT_EQ(outcome.order.payload["offline"], true);
            EXPECT_TRUE(outcome.order.offline);
            EXPECT_TRUE(outcome.receipt->provisional);
        }
    }
    // Holds for the whole test: a sale made with online=false is journaled without trying the
    // server.
    EXPECT_TRUE(m_odoo.requests("submit_order").empty());
}

// All these sales start online, so the row's own offline flag stays false. The payload's flag
// turns true in the cases where the sale is then accepted under the offline rules, and it is this
// one that the server receives on the next sending.
TEST_F(CheckoutTest, SubmissionFailuresDecideTheOutcome) {
    struct Case {
        const char* name;
        Json fault;
        Json config;  // changes to the point of sale
        SaleState state;
        const char* status;
        const char* errorCode;
        bool payloadOffline;
    };
    // The connection is closed without an answer, which the till reports as NETWORK.
    const Json close = {{"method", "submit_order"}, {"kind", "close"}};
    // With no connection or no open session, the offline rules choose between pendingOffline and
    // unconfirmed. For a limit of 1, the sale's own row already makes 1 waiting, so it is
    // unconfirmed. A refusal for another reason cancels the sale, and a broken answer leaves it
    // unconfirmed even where offline sales are allowed. The padding of 9 << 20 is 9 MiB.
    const std::vector<Case> cases = {
        {"unreachable, offline allowed", close, Json::object(), SaleState::pendingOffline, "pending", "NETWORK", true},
        {"unreachable, offline refused",
         close,
         {{"corvel_offline_sales", false}},
         SaleState::unconfirmed,
         "pending",
         "NETWORK",
         false},
        // The sale itself counts against the limit once it is journaled.
        {"unreachable, pending limit 1",
         close,
         {{"corvel_offline_max_pending", 1}},
         SaleState::unconfirmed,
         "pending",
         "NETWORK",
         false},
        {"refused by the module",
         {{"method", "submit_order"}, {"kind", "refusal"}, {"code", "PAYMENT_MISMATCH"}, {"text", "Payments differ"}},
         Json::object(),
         SaleState::rejected,
         "cancelled",
         "CORVEL:PAYMENT_MISMATCH",
         false},
        // The server has no open session: it does not hold the sale, which waits for one in the journal under the
        // offline rules, like a sale the server could not be reached for.
        {"no open session on the server",
         {{"method", "submit_order"}, {"kind", "refusal"}, {"code", "NO_OPEN_SESSION"}, {"text", "No open session"}},
         Json::object(),
         SaleState::pendingOffline,
         "pending",
         "CORVEL:NO_OPEN_SESSION",
         true},
        {"no open session, offline sales refused",
         {{"method", "submit_order"}, {"kind", "refusal"}, {"code", "SESSION_NOT_OPEN"}, {"text", "Not open"}},
         {{"corvel_offline_sales", false}},
         SaleState::unconfirmed,
         "pending",
         "CORVEL:SESSION_NOT_OPEN",
         false},
        // An internal error of the server may come after it saved the sale: kept for the queue.
        {"server error",
         {{"method", "submit_order"}, {"kind", "status"}, {"status", 500}},
         Json::object(),
         SaleState::unconfirmed,
         "pending",
         "SERVER_ERROR",
         false},
        // The server saved the sale, but its answer is far longer than any sale's: it is not read, the sale waits.
        {"answer past its size",
         {{"method", "submit_order"}, {"kind", "pad"}, {"size", 9 << 20}},
         Json::object(),
         SaleState::unconfirmed,
         "pending",
         "BAD_ANSWER",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_odoo.setFault(c.fault);
        const SaleOutcome outcome = sell(m_till->sale(2, 0, m_till->withConfig(c.config)));
        // Cleared right after the sale, so that the flush at the end meets a server that answers
        // normally.
        m_odoo.clearFaults();
        EXPECT_EQ(toString(outcome.state), toString(c.state));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), c.errorCode);
        // The customer gets a receipt whenever the sale may still stand; a rejected one has none.
        EXPECT_EQ(outcome.receipt.has_value(), c.state != SaleState::rejected);
        const PendingOrder stored = row(outcome.order.uuid);
        EXPECT_EQ(stored.status, c.status);
        EXPECT_EQ(stored.attempts, 1);
        EXPECT_EQ(stored.lastErrorCode, QString(c.errorCode));
        EXPECT_EQ(stored.payload["offline"], c.payloadOffline);
        EXPECT_FALSE(stored.offline);
        EXPECT_FALSE(stored.syncedAt);
        EXPECT_EQ(stored.status, outcome.order.status);
    }
    // Every row kept pending goes out with the next flush and is recorded once.
    EXPECT_EQ(runTask(m_service->flushPending(1)), 7);
    // Of the eight sales, seven were flushed. The rejected one is cancelled, which does not count
    // as unsynced.
    EXPECT_EQ(await(m_store->countUnsynced(1)), 0);
}

TEST_F(CheckoutTest, AcceptedSaleWithAnUnreadableAnswerIsConfirmedWithTheLocalReceipt) {
    // Damages the lines of the answer and leaves its names in place: the sale can still be
    // recognised as recorded, although no receipt can be made from the record.
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "patch"}, {"path", "/lines"}, {"result", "unreadable"}});
    const SaleOutcome outcome = sell(m_till->sale(2));
    EXPECT_EQ(outcome.state, SaleState::confirmed);
    EXPECT_EQ(outcome.order.status, "synced");
    ASSERT_TRUE(outcome.receipt);
    EXPECT_EQ(outcome.receipt->reference, outcome.order.reference);
    // The receipt is the till's own, but it is no longer provisional because the server holds the
    // sale.
    EXPECT_FALSE(outcome.receipt->provisional);
    EXPECT_TRUE(m_log.all().contains("the server's receipt could not be read"));
}

// Only an answer that names the sale (its uuid or its reference) shows that the server recorded it. An answer that
// names none, whether the server kept the sale or not, leaves it unconfirmed and pending; sent again once the server
// answers properly, each sale is on the server once.
TEST_F(CheckoutTest, AnAnswerThatNamesNoSaleLeavesItUnconfirmed) {
    // The outer object is left open; each body adds a result and the brace that closes it.
    const std::string envelope = R"({"jsonrpc": "2.0", "id": 1, "result": )";
    const struct {
        const char* name;
        Json fault;
    } cases[] = {
        {"an empty map", {{"method", "submit_order"}, {"kind", "body"}, {"body", envelope + "{}}"}}},
        {"a bare id", {{"method", "submit_order"}, {"kind", "body"}, {"body", envelope + R"({"id": "x"}})"}}},
        // The server recorded this one, but its answer leaves out what would name it.
        {"the record without its names",
         {{"method", "submit_order"},
          {"kind", "patch"},
          {"result", {{"uuid", nullptr}, {"name", nullptr}, {"pos_reference", nullptr}}}}},
    };
    std::vector<QString> uuids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_odoo.setFault(c.fault);
        const SaleOutcome outcome = sell(m_till->sale(2));
        m_odoo.clearFaults();
        EXPECT_EQ(toString(outcome.state), toString(SaleState::unconfirmed));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), "BAD_ANSWER");
        // Not retryable does not mean given up: the row stays pending, and the flush below sends
        // it again.
        EXPECT_FALSE(outcome.error->retryable());
        ASSERT_TRUE(outcome.receipt);
        EXPECT_EQ(outcome.receipt->reference, outcome.order.reference);
        const PendingOrder stored = row(outcome.order.uuid);
        EXPECT_EQ(stored.status, "pending");
        EXPECT_EQ(stored.lastErrorCode, QStringLiteral("BAD_ANSWER"));
        EXPECT_FALSE(stored.syncedAt);
        uuids.push_back(outcome.order.uuid);
    }
    // This message belongs to the case where the sale is known to be recorded and the till's
    // receipt stands in, so it must be absent here.
    EXPECT_FALSE(m_log.all().contains("could not be read")) << "none of them taken as confirmed";

    EXPECT_EQ(runTask(m_service->flushPending(1)), 3);
    // The third sale was already on the server before the flush. Sent again under the same uuid,
    // it must be found there once, not twice.
    for (const QString& uuid : uuids) {
        SCOPED_TRACE(uuid.toStdString());
        EXPECT_EQ(row(uuid).status, "synced");
        EXPECT_EQ(runTask(m_api->listOrders(1, uuid, std::nullopt)).size(), 1u) << "on the server once";
    }
}

TEST_F(CheckoutTest, SaleOrdersAndQuotations) {
    const auto request = m_till->sale(2);
    const Partner customer(runTask(m_api->loadPartners(1)).front());
    // The service adds confirm and offline itself, from its own arguments, so the payload made
    // here carries neither.
    auto payloadFor = [&](const QString& uuid) {
        return Json{{"uuid", uuid.toStdString()},
                    {"partner_id", customer.id()},
                    {"pricelist_id", false},
                    {"fiscal_position_id", false},
                    {"employee_id", false},
                    {"note", ""},
                    {"date_order", "2026-03-01 09:30:00"},
                    {"lines", OrderService::linesPayload(request.totals)}};
    };
    const QString sessionName = m_till->session().name();
    const int64_t sessionId = m_till->session().id();

    // The first flag is confirm, the second online: a quotation is a sale order sent with confirm
    // false.
    const SaleOutcome quotation = runTask(m_service->createSaleOrder(
        m_till->boot(), "Karim", false, true, customer, payloadFor(newUuid()), sessionId, sessionName, request.totals));
    EXPECT_EQ(quotation.state, SaleState::confirmed);
    EXPECT_EQ(quotation.order.status, "synced");
    EXPECT_TRUE(quotation.order.isSaleOrder());
    EXPECT_EQ(quotation.order.payload["confirm"], false);
    EXPECT_TRUE(quotation.order.reference.startsWith("BC-"));
    EXPECT_EQ(quotation.receipt->kind, "quotation");
    EXPECT_FALSE(quotation.receipt->orderName.isEmpty());  // the server's receipt, not the till's
    EXPECT_FALSE(m_log.all().contains("could not be read"));
    EXPECT_EQ(m_odoo.requests("create_sale_order").back()["kwargs"]["confirm"], false);

    // Made with session 0 and no session name: unlike a till sale, a sale order can be kept
    // without one.
    const SaleOutcome offline = runTask(m_service->createSaleOrder(m_till->boot(), "Karim", true, false, customer,
                                                                   payloadFor(newUuid()), 0, "", request.totals));
    EXPECT_EQ(offline.state, SaleState::pendingOffline);
    // There is no server state to go by yet, so the kind follows from the confirm flag.
    EXPECT_EQ(offline.receipt->kind, "sale_order");
    EXPECT_TRUE(offline.receipt->provisional);
    EXPECT_EQ(offline.order.payload["offline"], true);
    EXPECT_EQ(runTask(m_service->flushPending(1)), 1);
    // The flush takes confirm from the journaled row, so an order kept offline is still sent as a
    // confirmed one.
    EXPECT_EQ(m_odoo.requests("create_sale_order").back()["kwargs"]["confirm"], true);
    EXPECT_EQ(row(offline.order.uuid).status, "synced");

    m_odoo.setFault({{"method", "create_sale_order"}, {"kind", "refusal"}, {"code", "SALE_FAILED"}, {"text", "No"}});
    // Kept in a variable because a refusal is thrown here, where checkout returns a rejected
    // outcome; without an outcome the uuid is the way to find the row.
    const QString refusedUuid = newUuid();
    const AppException refused =
        failureOf(m_service->createSaleOrder(m_till->boot(), "Karim", true, true, customer, payloadFor(refusedUuid),
                                             sessionId, sessionName, request.totals));
    EXPECT_EQ(refused.code(), "CORVEL:SALE_FAILED");
    // The refused order stays in the journal as cancelled and is not deleted.
    EXPECT_EQ(row(refusedUuid).status, "cancelled");
}

}  // namespace
