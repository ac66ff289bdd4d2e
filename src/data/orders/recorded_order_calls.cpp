/*
 * Invoices a recorded order or puts it back to draft, and turns whatever comes back into a
 * ServerAct. Both calls take the same path: the reply is checked first, and a reply that falls
 * short becomes a failure just as a thrown AppException does. A failure that proves nothing was
 * done ends there; for the rest the order is fetched once and its present state decides between
 * done, not done and maybe. The functions share no state, so what they need comes in as
 * parameters.
 */
#include "data/orders/recorded_order_calls.h"

#include "core/json_read.h"
#include "data/rpc/server_answer.h"

namespace corvel {

namespace {

QString describe(const AppException& error) {
    return error.code() + (error.details().isEmpty() ? QString() : QLatin1Char(' ') + error.details());
}

// The order as the server holds it now, read at the boundary, when it can be asked and is this order.
QCoro::Task<std::optional<Json>> orderNow(std::shared_ptr<CorvelApi> api, Logger& logger, int64_t configId,
                                          int64_t orderId, QString uuid) {
    // Failing to ask and getting another order both end as an empty result, which the callers turn
    // into "maybe". Only AppException is absorbed here; another exception passes through to the
    // caller.
    std::optional<Json> full;
    try {
        full = co_await api->getOrder(configId, orderId);
    } catch (const AppException& error) {
        logger.warning(QStringLiteral("Order ") + QString::number(orderId) +
                       QStringLiteral(" could not be asked for: ") + describe(error));
        co_return std::nullopt;
    }
    if (!RecordedOrderCalls::isOrder(*full, orderId, uuid)) {
        logger.warning(QStringLiteral("Order ") + QString::number(orderId) +
                       QStringLiteral(": the server answered with another order"));
        co_return std::nullopt;
    }
    co_return full;
}

}  // namespace

// Empty covers a missing invoice, one that is not an object and one without a name, so a caller
// that must know there is no invoice has to look at the field itself.
QString RecordedOrderCalls::invoiceName(const Json& record) {
    const Json* invoice = JsonRead::member(record, "invoice");
    return invoice && invoice->is_object() ? JsonRead::qtext(*invoice, "name") : QString();
}

// The id must match, and a record without one never does. The uuid can only rule a record out:
// with id 42 and uuid "a" asked, a record 42 carrying "b" is refused, while a record 42 with no
// uuid, or an empty one, is accepted.
bool RecordedOrderCalls::isOrder(const Json& record, int64_t orderId, const QString& uuid) {
    if (JsonRead::refId(record, "id") != orderId) {
        return false;
    }
    const Json* own = JsonRead::member(record, "uuid");
    const bool carriesUuid = own != nullptr && own->is_string() && !own->get<std::string>().empty();
    return uuid.isEmpty() || !carriesUuid || QString::fromStdString(own->get<std::string>()) == uuid;
}

QCoro::Task<ServerAct> RecordedOrderCalls::invoice(std::shared_ptr<CorvelApi> api, Logger& logger, int64_t configId,
                                                   int64_t orderId, std::optional<int64_t> partnerId) {
    const QString method = QStringLiteral("invoice_order");
    // The failure is carried out of the try block because co_await is not allowed inside a catch
    // handler, and the order may have to be asked for afterwards.
    std::optional<AppException> failure;
    try {
        Json reply = co_await api->invoiceOrder(configId, orderId, partnerId);
        reply = ServerAnswer::figures(std::move(reply), method);
        // The answer is the invoiced order: one that names another order, or no invoice, says nothing of this one.
        if (isOrder(reply, orderId, QString()) && !invoiceName(reply).isEmpty()) {
            co_return ServerAct::done(reply);
        }
        failure = ServerAnswer::fault(
            method, QStringLiteral("the answer names no invoice of order ") + QString::number(orderId));
    } catch (const AppException& error) {
        failure = error;
    }
    // Each path that gets here has set the failure, so reading it without a check is sound.
    if (ServerAct::provesNothingDone(*failure)) {
        co_return ServerAct::notDone(failure);
    }
    logger.warning(QStringLiteral("Invoice of order ") + QString::number(orderId) +
                   QStringLiteral(" may have been made: ") + describe(*failure));
    // This call is given no uuid, so the order is recognised by its id alone.
    const std::optional<Json> now = co_await orderNow(api, logger, configId, orderId, QString());
    if (!now) {
        co_return ServerAct::maybe(failure);
    }
    if (!invoiceName(*now).isEmpty()) {
        co_return ServerAct::done(now);
    }
    const Json* invoice = JsonRead::member(*now, "invoice");
    // A missing field, null and false all count as no invoice. An invoice object without a name
    // does not, so it falls through to "maybe" instead of being reported as not done.
    const bool none = invoice == nullptr || invoice->is_null() || (invoice->is_boolean() && !invoice->get<bool>());
    // Without an invoice yet, after a call that may still be running there (cut short, timed out), it may come.
    if (none && !failure->retryable() && !JsonRead::flag(*now, "is_invoiced") &&
        JsonRead::text(*now, "state") != "invoiced") {
        co_return ServerAct::notDone(failure, now);
    }
    co_return ServerAct::maybe(failure);
}

QCoro::Task<ServerAct> RecordedOrderCalls::resetToDraft(std::shared_ptr<CorvelApi> api, Logger& logger,
                                                        int64_t configId, Json order,
                                                        std::optional<int64_t> employeeId) {
    const QString method = QStringLiteral("reset_order_to_draft");
    // An order without an id is sent as 0, and a reply that lacks an id still cannot match it,
    // since a missing id is not equal to 0.
    const int64_t orderId = JsonRead::refId(order, "id").value_or(0);
    const QString uuid = JsonRead::qtext(order, "uuid");
    std::optional<AppException> failure;
    try {
        Json reply = co_await api->resetOrderToDraft(configId, orderId, employeeId);
        reply = ServerAnswer::map(std::move(reply), method);
        // The cart that opens edits the order the answer names: only this order's own, in draft, will do.
        if (isOrder(reply, orderId, uuid) && JsonRead::text(reply, "state") == "draft") {
            co_return ServerAct::done(reply);
        }
        failure = ServerAnswer::fault(method, QStringLiteral("the answer is not order ") + QString::number(orderId) +
                                                  QStringLiteral(" in draft"));
    } catch (const AppException& error) {
        failure = error;
    }
    if (ServerAct::provesNothingDone(*failure)) {
        co_return ServerAct::notDone(failure);
    }
    logger.warning(QStringLiteral("Order ") + QString::number(orderId) +
                   QStringLiteral(" may have been put back to draft: ") + describe(*failure));
    const std::optional<Json> now = co_await orderNow(api, logger, configId, orderId, uuid);
    if (!now) {
        co_return ServerAct::maybe(failure);
    }
    // The state alone decides: an order found in draft is done even though the call's own reply
    // was lost or unusable.
    if (JsonRead::text(*now, "state") == "draft") {
        co_return ServerAct::done(now);
    }
    // This comes after the draft check because a call that was cut short may still take effect on
    // the server: an order not in draft now could be so a moment later.
    if (failure->retryable()) {
        co_return ServerAct::maybe(failure);
    }
    co_return ServerAct::notDone(failure, now);
}

}  // namespace corvel
