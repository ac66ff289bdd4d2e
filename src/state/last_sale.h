#pragma once

#include <QString>
#include <optional>

#include "data/orders/sale_outcome.h"
#include "printing/records/receipt_data.h"
#include "printing/records/sale_figures.h"

namespace corvel {

// The card of the last finished sale, shown on the sale screen until the next sale starts. A sale kept in the
// journal is followed there until the server settles it: state and reference then become the server's.
struct LastSale {
    SaleState state = SaleState::confirmed;
    QString reference;
    SaleFigures figures;  // total, cash rounding, tendered and change, as the receipt sums them up
    std::optional<ReceiptData> receipt;
    QString uuid;  // the sale's journal row
    // Its receipt never reached the printer before the program stopped: the card says so until it is printed again.
    bool receiptOwed = false;
    // The order was paid by another copy of it before this sale reached the server (RecordedBefore::anotherCopy):
    // the money taken here is in no record, to be given back.
    bool paymentNotRecorded = false;
};

}  // namespace corvel
