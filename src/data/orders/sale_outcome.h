#pragma once

#include <QString>
#include <optional>

#include "core/app_exception.h"
#include "data/store/pending_order.h"
#include "printing/records/receipt_data.h"

namespace corvel {

enum class SaleState {
    confirmed,       // the server accepted the sale
    pendingOffline,  // kept in the journal, to be sent later
    unconfirmed,     // journaled as pending, but the server may or may not hold it yet
    rejected,        // the server refused it; the journal row is cancelled
};

// "SaleState." followed by the value's name.
QString toString(SaleState state);

// What became of one checkout or sale order. `order` is always the journaled row as it stands afterwards; for a
// confirmed sale its `result` holds the server's order record (with its "id").
struct SaleOutcome {
    SaleState state = SaleState::pendingOffline;
    PendingOrder order;
    std::optional<AppException> error;
    std::optional<ReceiptData> receipt;
    // Confirmed as a sale the server held before this checkout (another copy of it, or an earlier send whose answer
    // was lost): what was paid now beyond its record is not recorded anywhere.
    bool recordedBefore = false;
    // The server held this sale's order, paid, before this checkout reached it (a second copy of one correction):
    // the order is the server's, and the money this checkout took is in no record, to be given back.
    bool paymentNotRecorded = false;
};

}  // namespace corvel
