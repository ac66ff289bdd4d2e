/*
 * Awaits the status call it is handed and folds its answer or its AppException into one value, so
 * callers test a field instead of catching; other exceptions still propagate.
 */
#include "data/orders/keyed_status.h"

namespace corvel {

QCoro::Task<KeyedStatus> KeyedStatus::ask(QCoro::Task<Json> call, QString method, QString uuid) {
    KeyedStatus asked;
    Json answer;
    try {
        answer = co_await std::move(call);
    } catch (const AppException& error) {
        asked.status.doubt =
            error.code() + (error.details().isEmpty() ? QString() : QLatin1Char(' ') + error.details());
        asked.unasked = error;
        co_return asked;
    }
    asked.status = ServerAnswer::orderStatus(answer, method, uuid, QString());
    co_return asked;
}

}  // namespace corvel
