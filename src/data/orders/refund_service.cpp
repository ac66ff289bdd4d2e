#include "data/orders/refund_service.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>

#include "core/app_exception.h"
#include "core/json_read.h"
#include "core/uuid.h"
#include "data/orders/keyed_status.h"
#include "data/rpc/server_answer.h"
#include "data/store/store_time.h"

namespace corvel {

namespace {

// What the server's record of a sale shows already refunded of what is asked: a line's quantity beyond what is left
// of it, or, for the whole sale, any refund of it. None when the refund asked is still open.
std::optional<QString> refundedAlready(const Json& order, const std::optional<CorvelApi::RefundLines>& asked) {
    const auto lines = order.is_object() ? order.find("lines") : order.end();
    if (lines == order.end() || !lines->is_array()) {
        return QStringLiteral("no lines");
    }
    const auto number = [](const Json& line, const char* key) {
        const auto it = line.find(key);
        return it != line.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    for (const Json& line : *lines) {
        if (!line.is_object()) {
            continue;
        }
        const double refunded = number(line, "refunded_qty");
        const auto id = line.find("id");
        if (!asked) {
            if (refunded > 1e-9) {
                return QStringLiteral("a refunded quantity of ") + QString::number(refunded);
            }
            continue;
        }
        for (const auto& [lineId, qty] : *asked) {
            if (id != line.end() && id->is_number_integer() && id->get<int64_t>() == lineId &&
                qty > number(line, "qty") - refunded + 1e-9) {
                return QStringLiteral("line ") + QString::number(lineId) + QStringLiteral(" refunded ") +
                       QString::number(refunded) + QStringLiteral(" of ") + QString::number(number(line, "qty"));
            }
        }
    }
    return std::nullopt;
}

using namespace std::chrono_literals;

const char* const kMarkPrefix = "refund.doubt.";

QString stamp(const QDateTime& time) {
    return QString::fromStdString(StoreTime::format(time));
}

RefundOutcome outcomeOf(const Json& mark, ServerAct act) {
    RefundOutcome outcome;
    outcome.act = std::move(act);
    outcome.uuid = JsonRead::qtext(mark, "uuid");
    outcome.orderId = JsonRead::refId(mark, "order_id").value_or(0);
    outcome.orderName = JsonRead::qtext(mark, "order_name");
    if (const Json* purpose = JsonRead::member(mark, "purpose"); purpose && purpose->is_object()) {
        outcome.purpose = *purpose;
    }
    return outcome;
}

QString describe(const AppException& error) {
    return error.code() + (error.details().isEmpty() ? QString() : QLatin1Char(' ') + error.details());
}

}  // namespace

// Marks a sale busy for as long as it lives.
class RefundService::Held {
public:
    Held() = default;
    Held(std::shared_ptr<QSet<QString>> busy, QString key) : m_busy(std::move(busy)), m_key(std::move(key)) {
        m_busy->insert(m_key);
    }
    Held(Held&& other) noexcept : m_busy(std::move(other.m_busy)), m_key(std::move(other.m_key)) {}
    Held& operator=(Held&&) = delete;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (m_busy) {
            m_busy->remove(m_key);
        }
    }

private:
    std::shared_ptr<QSet<QString>> m_busy;
    QString m_key;
};

RefundService::RefundService(SqliteStore& store, Logger& logger, const Clock& clock)
    : m_store(store), m_logger(logger), m_clock(clock) {}

QString RefundService::markKey(int64_t configId, int64_t orderId) {
    return QString::fromLatin1(kMarkPrefix) + QString::number(configId) + QLatin1Char('.') + QString::number(orderId);
}

QCoro::Task<RefundService::Held> RefundService::hold(QString key) {
    const std::shared_ptr<QSet<QString>> busy = m_busy;
    // A refund is asked seldom and settles within its call's time: polling keeps the guard free of signals.
    while (busy->contains(key)) {
        co_await QCoro::sleepFor(20ms);
    }
    co_return Held(busy, std::move(key));
}

QCoro::Task<RefundOutcome> RefundService::settleMark(SqliteStore& store, Logger& logger, QDateTime now,
                                                     std::shared_ptr<CorvelApi> api, QString key, Json mark) {
    const QString uuid = JsonRead::qtext(mark, "uuid");
    const int64_t configId = JsonRead::refId(mark, "config_id").value_or(0);
    const QString name = JsonRead::qtext(mark, "order_name");
    KeyedStatus asked =
        co_await KeyedStatus::ask(api->getOrderStatus(configId, uuid), QStringLiteral("get_order_status"), uuid);
    ServerAnswer::OrderStatus& status = asked.status;
    const std::optional<AppException>& unasked = asked.unasked;
    if (status.holds == ServerAnswer::OrderStatus::Holds::yes) {
        std::optional<Json> record;
        if (const auto id = JsonRead::refId(status.record, "id")) {
            try {
                Json full = co_await api->getOrder(configId, *id);
                record = ServerAnswer::recordOf(std::move(full), QStringLiteral("get_order"), uuid);
            } catch (const AppException& error) {
                logger.warning(QStringLiteral("Refund of ") + name + QStringLiteral(" (") + uuid +
                               QStringLiteral(") is on the server, but its record could not be read: ") +
                               describe(error));
            }
        }
        co_await store.removeValue(key);
        logger.info(QStringLiteral("Refund of ") + name + QStringLiteral(" (") + uuid +
                    QStringLiteral(") found on the server"));
        co_return outcomeOf(mark, ServerAct::done(std::move(record)));
    }
    if (status.holds == ServerAnswer::OrderStatus::Holds::no) {
        const std::optional<QDateTime> from = StoreTime::parse(JsonRead::text(mark, "absent_from"));
        if (from && now >= *from) {
            co_await store.removeValue(key);
            logger.warning(QStringLiteral("Refund of ") + name + QStringLiteral(" (") + uuid +
                           QStringLiteral(") not on the server: nothing was refunded"));
            co_return outcomeOf(mark, ServerAct::notDone(std::nullopt));
        }
        status.doubt = QStringLiteral("absent, but its call may still be running on the server");
    }
    logger.warning(QStringLiteral("Refund of ") + name + QStringLiteral(" (") + uuid +
                   QStringLiteral(") still in doubt: ") + status.doubt);
    co_return outcomeOf(mark, ServerAct::maybe(unasked));
}

QCoro::Task<RefundOutcome> RefundService::refund(std::shared_ptr<CorvelApi> api, RefundRequest request) {
    // Nothing of the service is touched after a wait: only what it was given, which outlives it.
    SqliteStore& store = m_store;
    Logger& logger = m_logger;
    const Clock& clock = m_clock;
    const QString key = markKey(request.configId, request.orderId);
    const Held held = co_await hold(key);

    if (const std::optional<QString> kept = co_await store.getValue(key)) {
        const Json earlier = Json::parse(kept->toStdString(), nullptr, false);
        if (earlier.is_object()) {
            RefundOutcome settled = co_await settleMark(store, logger, clock.nowUtc(), api, key, earlier);
            if (settled.act.state != ServerAct::State::notDone) {
                settled.earlier = true;
                co_return settled;
            }
        } else {
            // Written by this workstation only: a mark that cannot be read cannot be asked about either.
            logger.warning(QStringLiteral("An unreadable refund mark of ") + request.orderName +
                           QStringLiteral(" is set aside"));
            co_await store.setValue(key + QStringLiteral(".unreadable"), *kept);
            co_await store.removeValue(key);
        }
    }

    // A refund in doubt whose mark a damaged page took may have been made, or may still be running on the server:
    // no mark says which. The sale is refunded again only once the server's record of it, read now, leaves what is
    // asked to refund; offline, or while a refund asked before the damage may still run, it is refused with why.
    if (const std::optional<QDateTime> lostAt = co_await store.refundDoubtLostAt(request.configId, request.orderId)) {
        if (clock.nowUtc() < lostAt->addMSecs(kMayRunMs)) {
            logger.warning(QStringLiteral("Refund of ") + request.orderName +
                           QStringLiteral(" refused: a refund of it in doubt may have been lost with a damaged page "
                                          "and may still be running on the server"));
            throw AppException(QStringLiteral("REFUND_DOUBT_LOST_RUNNING"), request.orderName);
        }
        const Json order = co_await api->getOrder(request.configId, request.orderId);
        const std::optional<QString> refunded = refundedAlready(order, request.lines);
        if (refunded) {
            logger.warning(QStringLiteral("Refund of ") + request.orderName +
                           QStringLiteral(" refused: a refund of it in doubt was lost with a damaged page, and the "
                                          "server's record shows ") +
                           *refunded);
            throw AppException(QStringLiteral("REFUND_DOUBT_LOST_REFUNDED"), request.orderName);
        }
        logger.info(QStringLiteral("A refund in doubt of ") + request.orderName +
                    QStringLiteral(" may have been lost with a damaged page: the server's record leaves what is asked "
                                   "to refund"));
    }

    const QString uuid = newUuid();
    const QDateTime asked = clock.nowUtc();
    Json mark = Json::object();
    mark["uuid"] = uuid.toStdString();
    mark["config_id"] = request.configId;
    mark["order_id"] = request.orderId;
    mark["order_name"] = request.orderName.toStdString();
    mark["asked_at"] = stamp(asked).toStdString();
    mark["absent_from"] = stamp(asked.addMSecs(kMayRunMs)).toStdString();
    mark["purpose"] = request.purpose;
    // Kept before it is sent: a till killed while the server answers asks about it at its next start.
    co_await store.setValue(key, QString::fromStdString(mark.dump()));
    logger.info(QStringLiteral("Refund of ") + request.orderName + QStringLiteral(" (") + uuid +
                QStringLiteral(") asked"));

    const QString method = QStringLiteral("refund_order");
    std::optional<Json> record;
    std::optional<AppException> failure;
    try {
        Json answer = co_await api->refundOrder(request.configId, request.orderId, request.employeeId,
                                                request.paymentMethodId, request.terminal, request.lines, uuid);
        record = ServerAnswer::recordOf(std::move(answer), method, uuid);
    } catch (const AppException& error) {
        failure = error;
    }
    if (record) {
        co_await store.removeValue(key);
        logger.info(QStringLiteral("Refund of ") + request.orderName + QStringLiteral(" recorded by Odoo as ") +
                    JsonRead::qtext(*record, "name"));
        co_return outcomeOf(mark, ServerAct::done(std::move(record)));
    }
    if (ServerAct::provesNothingDone(*failure)) {
        co_await store.removeValue(key);
        logger.warning(QStringLiteral("Refund of ") + request.orderName + QStringLiteral(" refused: ") +
                       describe(*failure));
        co_return outcomeOf(mark, ServerAct::notDone(failure));
    }
    logger.warning(QStringLiteral("Refund of ") + request.orderName + QStringLiteral(" (") + uuid +
                   QStringLiteral(") may have been made: ") + describe(*failure));
    // An answer, even one that cannot be read, comes once the server is done with the call: from then an absent
    // refund was not made. A cut connection or a time-out leaves the call maybe running there.
    if (!failure->retryable()) {
        mark["absent_from"] = stamp(asked).toStdString();
        co_await store.setValue(key, QString::fromStdString(mark.dump()));
    }
    RefundOutcome outcome = co_await settleMark(store, logger, clock.nowUtc(), api, key, mark);
    if (!outcome.act.failure) {
        outcome.act.failure = failure;
    }
    co_return outcome;
}

QCoro::Task<std::vector<RefundOutcome>> RefundService::settle(std::shared_ptr<CorvelApi> api, int64_t configId) {
    SqliteStore& store = m_store;
    Logger& logger = m_logger;
    const Clock& clock = m_clock;
    const std::shared_ptr<QSet<QString>> busy = m_busy;
    const QString prefix = QString::fromLatin1(kMarkPrefix) + QString::number(configId) + QLatin1Char('.');
    const QList<std::pair<QString, QString>> marks = co_await store.valuesWithPrefix(prefix);
    std::vector<RefundOutcome> outcomes;
    for (const auto& [key, text] : marks) {
        const Json mark = Json::parse(text.toStdString(), nullptr, false);
        // One being asked is settled by its own call; a mark set aside is for support.
        if (busy->contains(key) || !mark.is_object() || key.endsWith(QStringLiteral(".unreadable"))) {
            continue;
        }
        const Held held(busy, key);
        outcomes.push_back(co_await settleMark(store, logger, clock.nowUtc(), api, key, mark));
    }
    co_return outcomes;
}

}  // namespace corvel
