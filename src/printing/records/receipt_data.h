#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "core/currency_info.h"
#include "core/json.h"
#include "data/models/partner.h"
#include "printing/records/receipt_line.h"
#include "printing/records/receipt_payment.h"
#include "printing/records/receipt_tax_group.h"

namespace corvel {

struct CartTotals;
struct PaymentLine;

// Arguments of ReceiptData::local that callers rarely change.
struct ReceiptLocalOptions {
    QString kind = QStringLiteral("sale");
    std::optional<bool> provisional;  // default: true for a sale, false otherwise
};

// The printable model of one sale, sale order, quotation or pro-forma note: everything a receipt, an invoice page
// or a card slip shows, with no link back to the cart, the journal or the server. Built from the server's order
// record, on the till from the cart's totals, or from its own stored form (which the journal keeps for offline
// reprints). Every field is set when it is built; afterwards only `reprint`, `slipsPrinted` and card data of
// `payments` change.
struct ReceiptData {
    static constexpr const char* kSale = "sale";
    static constexpr const char* kProforma = "proforma";
    static constexpr const char* kSaleOrder = "sale_order";
    static constexpr const char* kQuotation = "quotation";

    QString kind = QString::fromLatin1(kSale);
    std::optional<Json> loyalty;  // the server's loyalty block; none on receipts made on the till
    QString reference;
    QString orderName;
    QString uuid;
    QDateTime date;
    QString cashier;
    QString sessionName;
    CurrencyInfo currency;
    std::vector<ReceiptLine> lines;
    double untaxed = 0;
    double tax = 0;
    double total = 0;
    double paid = 0;  // tendered, change included
    double change = 0;
    std::vector<ReceiptTaxGroup> taxGroups;
    std::vector<ReceiptPayment> payments;  // change lines excluded
    bool provisional = false;
    std::optional<Partner> partner;
    std::optional<QString> invoiceName;
    bool invoicePosted = false;
    bool reprint = false;
    bool slipsPrinted = false;

    // The receipt of an order record of the companion module. Raises JsonTypeError on a required value that is
    // missing or of the wrong kind; never returns a partial receipt.
    static ReceiptData fromServer(const Json& record, const QString& kind = QString::fromLatin1(kSale),
                                  bool reprint = false);
    // The receipt of a sale built on the till before the server has seen it; never fails on product values.
    static ReceiptData local(const QString& cashier, const CurrencyInfo& currency, const QDateTime& date,
                             const std::optional<Partner>& partner, const std::vector<PaymentLine>& payments,
                             const QString& reference, double change, const QString& sessionName,
                             const CartTotals& totals, const QString& uuid, ReceiptLocalOptions options = {});
    // The stored form written by toJson; raises JsonTypeError like fromServer.
    static ReceiptData fromJson(const Json& json);
    Json toJson() const;

    bool isSale() const { return kind == QLatin1String(kSale); }
    // What the customer owed in the end: the amount tendered less the change given back, to the currency's step.
    // With cash rounding it differs from `total` by the rounding.
    double settled() const;
    bool isOfficialInvoice() const;
    std::vector<ReceiptPayment> cardPayments() const;
};

}  // namespace corvel
