#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "core/app_exception.h"
#include "core/json.h"
#include "data/rpc/server_answer.h"

namespace corvel {

// What the server says of a record a write made under its own uuid (a refund, a cash move), asked for by that uuid.
// Such a record's reference is the server's to give, so only the uuid names it. When the server could not be asked,
// the status decides nothing and says why.
struct KeyedStatus {
    ServerAnswer::OrderStatus status;
    std::optional<AppException> unasked;

    static QCoro::Task<KeyedStatus> ask(QCoro::Task<Json> call, QString method, QString uuid);
};

}  // namespace corvel
