#pragma once

#include <QString>
#include <optional>

#include "data/orders/sale_outcome.h"
#include "printing/records/receipt_data.h"

namespace corvel {

// The card of the last finished sale, shown on the sale screen until the next sale starts. A sale kept in the
// journal is followed there until the server settles it: state and reference then become the server's.
struct LastSale {
    SaleState state = SaleState::confirmed;
    QString reference;
    double total = 0;   // what the customer paid: the payments less the change (cash rounding applied)
    double change = 0;  // the change due
    std::optional<ReceiptData> receipt;
    QString uuid;  // the sale's journal row
};

}  // namespace corvel
