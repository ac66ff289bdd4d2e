/*
 * Sends cash moves in such a way that a lost answer can be cleared up later. A move first writes a
 * mark to the store (the request, its uuid and its times), then calls the server, and removes the
 * mark once the result is certain; otherwise settleMark asks the server about the uuid. settle
 * puts the same question for a mark left from before, and inDoubt only reads it. There is one mark
 * per configId, while the shared busy flag lets one move or settle run at a time across them all.
 * A mark that stays is what holds back the next move.
 */
#include "data/orders/cash_move_service.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

#include "core/json_read.h"
#include "core/uuid.h"
#include "data/orders/keyed_status.h"
#include "data/rpc/server_answer.h"
#include "data/store/store_time.h"

namespace corvel {

namespace {

using namespace std::chrono_literals;

// Followed by the configId, as in "cash.doubt.7". With another prefix, marks already in the store
// would no longer be found.
const char* const kMarkPrefix = "cash.doubt.";

QString stamp(const QDateTime& time) {
    return QString::fromStdString(StoreTime::format(time));
}

QString describe(const AppException& error) {
    return error.code() + (error.details().isEmpty() ? QString() : QLatin1Char(' ') + error.details());
}

// The member names have to match those read back by requestOf and settleMark. A move asked at
// 10:00:00 gets an absent_from of 10:03:00, as kMayRunMs is 180 seconds.
Json markOf(const CashMoveRequest& request, const QString& uuid, const QDateTime& asked) {
    Json mark = Json::object();
    mark["uuid"] = uuid.toStdString();
    mark["config_id"] = request.configId;
    mark["session_id"] = request.sessionId;
    mark["type"] = request.type.toStdString();
    mark["amount"] = request.amount;
    mark["reason"] = request.reason.toStdString();
    mark["employee_id"] = request.employeeId ? Json(*request.employeeId) : Json(nullptr);
    mark["asked_at"] = stamp(asked).toStdString();
    mark["absent_from"] = stamp(asked.addMSecs(CashMoveService::kMayRunMs)).toStdString();
    return mark;
}

// The inverse of markOf for the request's own members. An id that is not found becomes 0, and so
// does an amount that is missing or not a number.
CashMoveRequest requestOf(const Json& mark) {
    CashMoveRequest request;
    request.configId = JsonRead::refId(mark, "config_id").value_or(0);
    request.sessionId = JsonRead::refId(mark, "session_id").value_or(0);
    request.type = JsonRead::qtext(mark, "type");
    const Json* amount = JsonRead::member(mark, "amount");
    request.amount = amount && amount->is_number() ? amount->get<double>() : 0.0;
    request.reason = JsonRead::qtext(mark, "reason");
    request.employeeId = JsonRead::refId(mark, "employee_id");
    return request;
}

CashMoveOutcome outcomeOf(const Json& mark, ServerAct act) {
    CashMoveOutcome outcome;
    outcome.act = std::move(act);
    outcome.uuid = JsonRead::qtext(mark, "uuid");
    outcome.request = requestOf(mark);
    return outcome;
}

QString named(const Json& mark) {
    return JsonRead::qtext(mark, "type") + QStringLiteral(" move (") + JsonRead::qtext(mark, "uuid") + QLatin1Char(')');
}

// One move sent or asked about at a time, for as long as it lives.
class Held {
public:
    explicit Held(std::shared_ptr<bool> busy) : m_busy(std::move(busy)) { *m_busy = true; }
    Held(Held&& other) noexcept : m_busy(std::move(other.m_busy)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    // A moved-from guard holds a null pointer, so only the last owner clears the flag; without the
    // test the others would write through null.
    ~Held() {
        if (m_busy) {
            *m_busy = false;
        }
    }

private:
    std::shared_ptr<bool> m_busy;
};

QCoro::Task<Held> hold(std::shared_ptr<bool> busy) {
    // A move is sent seldom and settles within its call's time: polling keeps the guard free of signals.
    while (*busy) {
        co_await QCoro::sleepFor(20ms);
    }
    // Nothing is awaited between seeing the flag clear and the guard setting it, so two waiters on
    // one thread cannot both get through. Waiters are not queued: the first to wake takes it.
    co_return Held(std::move(busy));
}

}  // namespace

CashMoveService::CashMoveService(SqliteStore& store, Logger& logger, const Clock& clock)
    : m_store(store), m_logger(logger), m_clock(clock) {}

QString CashMoveService::markKey(int64_t configId) {
    return QString::fromLatin1(kMarkPrefix) + QString::number(configId);
}

// Key, mark and api come by value so that the coroutine keeps them through its waits. The time was
// read before the question goes out, so a slow answer cannot make the move seem older than it was
// then. The mark is removed when the move is found or known not made, and stays in every other
// case.
QCoro::Task<CashMoveOutcome> CashMoveService::settleMark(SqliteStore& store, Logger& logger, QDateTime now,
                                                         std::shared_ptr<CorvelApi> api, QString key, Json mark) {
    const QString uuid = JsonRead::qtext(mark, "uuid");
    const int64_t configId = JsonRead::refId(mark, "config_id").value_or(0);
    KeyedStatus asked =
        co_await KeyedStatus::ask(api->cashMoveStatus(configId, uuid), QStringLiteral("cash_move_status"), uuid);
    ServerAnswer::OrderStatus& status = asked.status;
    const std::optional<AppException>& unasked = asked.unasked;
    if (status.holds == ServerAnswer::OrderStatus::Holds::yes) {
        co_await store.removeValue(key);
        logger.info(QStringLiteral("Cash ") + named(mark) + QStringLiteral(" found on the server"));
        co_return outcomeOf(mark, ServerAct::done(status.record));
    }
    const std::optional<QDateTime> from = StoreTime::parse(JsonRead::text(mark, "absent_from"));
    if (status.holds == ServerAnswer::OrderStatus::Holds::no) {
        // For a move asked at 10:00:00, an absent answer to a question put at 10:02:59 leaves it
        // in doubt, and one put at 10:03:00 settles it. Without a readable absent_from, absence
        // settles nothing.
        if (from && now >= *from) {
            co_await store.removeValue(key);
            logger.warning(QStringLiteral("Cash ") + named(mark) + QStringLiteral(" not on the server: not made"));
            co_return outcomeOf(mark, ServerAct::notDone(std::nullopt));
        }
        status.doubt = QStringLiteral("absent, but its call may still be running on the server");
    }
    logger.warning(QStringLiteral("Cash ") + named(mark) + QStringLiteral(" still in doubt: ") + status.doubt);
    CashMoveOutcome outcome = outcomeOf(mark, ServerAct::maybe(unasked));
    // Set only when the server said it does not hold the move: if it could not be asked, waiting
    // alone would prove nothing.
    if (status.holds == ServerAnswer::OrderStatus::Holds::no) {
        outcome.conclusiveFrom = from;
    }
    co_return outcome;
}

QCoro::Task<CashMoveOutcome> CashMoveService::move(std::shared_ptr<CorvelApi> api, CashMoveRequest request) {
    // Nothing of the service is touched after a wait: only what it was given, which outlives it.
    SqliteStore& store = m_store;
    Logger& logger = m_logger;
    const Clock& clock = m_clock;
    const QString key = markKey(request.configId);
    // Kept until the coroutine ends, by an exception too, so that looking for a mark, sending and
    // settling are one step to other moves.
    const Held held = co_await hold(m_busy);

    if (const std::optional<QString> kept = co_await store.getValue(key)) {
        // With exceptions off, bad JSON gives a discarded value, which is not an object.
        const Json earlier = Json::parse(kept->toStdString(), nullptr, false);
        if (earlier.is_object()) {
            CashMoveOutcome settled = co_await settleMark(store, logger, clock.nowUtc(), api, key, earlier);
            if (settled.act.state != ServerAct::State::notDone) {
                settled.earlier = true;
                co_return settled;
            }
        } else {
            // Written by this workstation only: a mark that cannot be read cannot be asked about either.
            logger.warning(QStringLiteral("An unreadable cash move mark is set aside"));
            // Copied before it is removed: a stop between the two leaves the text twice rather
            // than not at all.
            co_await store.setValue(key + QStringLiteral(".unreadable"), *kept);
            co_await store.removeValue(key);
        }
    }

    const QString uuid = newUuid();
    const QDateTime asked = clock.nowUtc();
    Json mark = markOf(request, uuid, asked);
    // Kept before it is sent: a till killed while the server answers asks about it when cash moves are next opened.
    co_await store.setValue(key, QString::fromStdString(mark.dump()));
    logger.info(QStringLiteral("Cash ") + named(mark) + QStringLiteral(" sent"));

    const QString method = QStringLiteral("cash_in_out");
    std::optional<Json> record;
    std::optional<AppException> failure;
    try {
        Json answer = co_await api->cashInOut(request.configId, request.sessionId, request.type, request.amount,
                                              request.reason, request.employeeId, uuid);
        // Inside the try so that an AppException from reading the answer goes through the same
        // checks as one from the call.
        record = ServerAnswer::recordOf(std::move(answer), method, uuid);
    } catch (const AppException& error) {
        failure = error;
    }
    if (record) {
        co_await store.removeValue(key);
        logger.info(QStringLiteral("Cash ") + named(mark) + QStringLiteral(" recorded by Odoo"));
        co_return outcomeOf(mark, ServerAct::done(std::move(record)));
    }
    if (ServerAct::provesNothingDone(*failure)) {
        co_await store.removeValue(key);
        logger.warning(QStringLiteral("Cash ") + named(mark) + QStringLiteral(" refused: ") + describe(*failure));
        co_return outcomeOf(mark, ServerAct::notDone(failure));
    }
    logger.warning(QStringLiteral("Cash ") + named(mark) + QStringLiteral(" may have been recorded: ") +
                   describe(*failure));
    // An answer, even one that cannot be read, comes once the server is done with the call: from then an absent
    // move was not made. A cut connection or a time-out leaves the call maybe running there.
    if (!failure->retryable()) {
        // Moved back from three minutes later to the asking time, so an absent answer settles the
        // move at once. It is stored as well, so that a later settle goes by the same time.
        mark["absent_from"] = stamp(asked).toStdString();
        co_await store.setValue(key, QString::fromStdString(mark.dump()));
    }
    CashMoveOutcome outcome = co_await settleMark(store, logger, clock.nowUtc(), api, key, mark);
    // The call's own failure is filled in only where settling brought none.
    if (!outcome.act.failure) {
        outcome.act.failure = failure;
    }
    co_return outcome;
}

QCoro::Task<std::optional<CashMoveOutcome>> CashMoveService::settle(std::shared_ptr<CorvelApi> api, int64_t configId) {
    SqliteStore& store = m_store;
    Logger& logger = m_logger;
    const Clock& clock = m_clock;
    const QString key = markKey(configId);
    const Held held = co_await hold(m_busy);
    const std::optional<QString> kept = co_await store.getValue(key);
    if (!kept) {
        co_return std::nullopt;
    }
    const Json mark = Json::parse(kept->toStdString(), nullptr, false);
    // Unlike move, this leaves an unreadable mark where it is.
    if (!mark.is_object()) {
        co_return std::nullopt;
    }
    std::optional<CashMoveOutcome> outcome = co_await settleMark(store, logger, clock.nowUtc(), api, key, mark);
    co_return outcome;
}

// Does not wait for the busy flag, so it may also report a move whose call is still under way. The
// store is reached before the wait, not after.
QCoro::Task<std::optional<CashMoveRequest>> CashMoveService::inDoubt(int64_t configId) {
    const std::optional<QString> kept = co_await m_store.getValue(markKey(configId));
    if (!kept) {
        co_return std::nullopt;
    }
    const Json mark = Json::parse(kept->toStdString(), nullptr, false);
    if (!mark.is_object()) {
        co_return std::nullopt;
    }
    co_return requestOf(mark);
}

}  // namespace corvel
