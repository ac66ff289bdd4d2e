#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "core/json.h"
#include "data/store/pending_order.h"

namespace corvel::test {

// What the back-office screens need beyond the sale shop (SaleShop): payment methods (1 cash, 2 card "bank",
// 3 unsupported), point-of-sale categories, sale taxes for products, cash control, invoicing, sale orders and the
// cash-move right; and sample closing figures, server orders and journal rows.
struct BackofficeShop {
    static void extendBoot(Json& boot);
    // Orders 3 (1 250,00 DH), two drafts, a cash block with two moves, a card method (bank) and a voucher method.
    static Json closingData();
    // Order 41 "Shop/0041": a coffee line (qty 3, 1 returned), a tea line (qty 2), a reward line, a returned line.
    static Json serverOrder();
    static std::vector<Json> serverRows();
    // A pending, a conflict (CORVEL:TOTAL_MISMATCH), a synced sale with the server's answer, a cancelled one.
    static std::vector<PendingOrder> journalRows(const QDateTime& now);
};

}  // namespace corvel::test
