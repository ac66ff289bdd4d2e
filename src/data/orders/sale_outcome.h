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

// Whether the server held a confirmed sale before this checkout's own send reached it, and so what the money taken now
// is: the cashier is told the one that stands, never both.
enum class RecordedBefore {
    no,           // recorded by this checkout's send, with what it took
    thisSale,     // recorded by an earlier send of this same sale (its answer lost): that record is the receipt, and a
                  // payment taken now beyond it is given back
    anotherCopy,  // the order was paid by another copy of it (a correction sold twice) before this one reached it:
                  // nothing taken here is in a record, all of it is given back, and no receipt is this sale's
};

// What became of one checkout or sale order. `order` is always the journaled row as it stands afterwards; for a
// confirmed sale its `result` holds the server's order record (with its "id").
struct SaleOutcome {
    SaleState state = SaleState::pendingOffline;
    PendingOrder order;
    std::optional<AppException> error;
    std::optional<ReceiptData> receipt;
    RecordedBefore recordedBefore = RecordedBefore::no;
};

}  // namespace corvel
