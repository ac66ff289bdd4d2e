#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/json.h"
#include "core/logger.h"
#include "data/orders/server_act.h"
#include "data/rpc/corvel_api.h"

namespace corvel {

// The calls that change an order the server recorded, each answer read against what the call does: an answer that
// says it was done is told so, a refusal in the module's words as not done; an answer that cannot be read, or a
// connection cut after the server may have acted, is settled by asking the server for the order itself, and stays
// "maybe" while that cannot say either. Both calls are safe to ask again: an invoiced order is not invoiced twice,
// and an order in draft cannot be put back to draft.
class RecordedOrderCalls {
public:
    // Invoices the order; done: the record (the order, or the call's answer) names the invoice (invoiceName).
    static QCoro::Task<ServerAct> invoice(std::shared_ptr<CorvelApi> api, Logger& logger, int64_t configId,
                                          int64_t orderId, std::optional<int64_t> partnerId);
    // Puts the order back to draft; done: the order as it stands in draft, this order's own (its id and uuid).
    static QCoro::Task<ServerAct> resetToDraft(std::shared_ptr<CorvelApi> api, Logger& logger, int64_t configId,
                                               Json order, std::optional<int64_t> employeeId);

    // The name of the invoice a record holds; empty when it holds none.
    static QString invoiceName(const Json& record);
    // Whether a record is this order: its id, and its uuid when both carry one.
    static bool isOrder(const Json& record, int64_t orderId, const QString& uuid);
};

}  // namespace corvel
