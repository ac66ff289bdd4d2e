#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/json.h"
#include "data/models/payment_method_info.h"

namespace corvel {

class PosBootstrap;

// The decisions about an order the server recorded: which actions its sheet offers, the sale to reopen in the
// cart, and the methods that can pay money back.
class ServerOrderActions {
public:
    // The sheet's choices in order: "print:thermal", "print:a4", "print:a5", "preview", then "resume", "draft",
    // "return", "modify", "invoice" as the order and the session allow.
    static QStringList sheetChoices(const Json& order, bool sessionOpen, bool canInvoice);
    // The translation key of a sheet choice, and its icon (an icon of the set).
    static QString choiceKey(const QString& choice);
    static int choiceIcon(const QString& choice);
    // The sale handed to the cart: reward lines and lines not above 0 left out.
    static Json reopenPayload(const Json& order, bool toInvoice);
    // A modification invoices again unless the order has no invoice.
    static bool modifyInvoices(const Json& order);
    // The point of sale's supported methods, cash-count methods first, each group in the point of sale's order.
    static std::vector<PaymentMethodInfo> refundMethods(const PosBootstrap& boot);
    // The "product_id" of the lines (an integer or the first of an [id, name] pair).
    static std::vector<int64_t> productIds(const std::vector<Json>& lines);
    static std::vector<Json> lines(const Json& order);
    // "name" and "pos_reference" joined by " — ".
    static QString title(const Json& order);
    static QString text(const Json& map, const char* key);
};

}  // namespace corvel
