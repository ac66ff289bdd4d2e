/*
 * Rebuilds a session report from journal rows in three passes. The first turns the session's rows
 * into receipts and drops those that do not count or cannot be read. The second adds up payments,
 * totals, tax, discounts and products over these receipts. The last rounds the sums and writes
 * them under the report's keys. Sums stay unrounded until then, so rounding errors do not pile up
 * from receipt to receipt.
 */
#include "data/orders/local_session_report.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "core/fmt.h"
#include "core/json_read.h"
#include "printing/records/receipt_data.h"

namespace corvel {

namespace {

// One row of the payments table; an id of 0 means that no configured method with a usable id
// matched the payment's name.
struct PaymentEntry {
    int64_t id = 0;
    QString name;
    bool isCash = false;
    double amount = 0;
    int64_t count = 0;
};

struct ProductEntry {
    QString name;
    QString code;
    QString uom;
    double qty = 0;
    double amount = 0;
};

// Groups lines by product (or by name for lines without product) in order of first appearance.
class ProductGroups {
public:
    // The first line of a group fixes the name, code and unit shown; later lines add only their
    // quantity and amount, even if their texts differ.
    void add(const ReceiptLine& line) {
        const QString key = line.productId != 0 ? QString::number(line.productId) : line.name;
        auto [it, inserted] = m_index.try_emplace(key, m_entries.size());
        if (inserted) {
            m_entries.push_back({line.name, line.code, line.uom, 0, 0});
        }
        ProductEntry& entry = m_entries[it->second];
        entry.qty += line.qty;
        entry.amount += line.subtotalIncl;
    }

    // Sorts the entries in place, after which the positions in m_index no longer fit: call it only
    // once every line has been added. Ranking by absolute amount puts a return of -50 before one
    // of -20, and the stable sort keeps equal amounts in order of first appearance.
    Json toJson(const CurrencyInfo& currency) {
        std::stable_sort(m_entries.begin(), m_entries.end(), [](const ProductEntry& a, const ProductEntry& b) {
            return std::fabs(a.amount) > std::fabs(b.amount);
        });
        Json list = Json::array();
        for (const ProductEntry& e : m_entries) {
            list.push_back(Json{{"name", e.name.toStdString()},
                                {"code", e.code.toStdString()},
                                {"uom", e.uom.toStdString()},
                                {"qty", e.qty},
                                {"amount", currency.round(e.amount)}});
        }
        return list;
    }

private:
    // Holds positions rather than pointers, because the vector may move its entries as it grows.
    std::map<QString, size_t> m_index;
    std::vector<ProductEntry> m_entries;
};

// The receipt a journal row stands for; none when the row has none that can be read.
std::optional<ReceiptData> receiptOf(const PendingOrder& order) {
    // A synced row that has a result is read from that result alone: if it cannot be parsed, the
    // stored receipt is not tried. The exception ends here so that one bad row cannot stop the
    // whole report.
    try {
        if (order.status == QLatin1String(PendingOrder::kSynced) && order.result) {
            return ReceiptData::fromServer(*order.result);
        }
        if (order.receipt) {
            return ReceiptData::fromJson(*order.receipt);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

Json buildLocalSessionReport(const PosBootstrap& bootstrap, bool details, const QList<PendingOrder>& orders,
                             const SessionInfo& session, const QString& cashierName, const QDateTime& nowUtc) {
    const CurrencyInfo& currency = bootstrap.currency();
    // Receipt payments are matched to the configured methods by name; if two methods share a name,
    // the later one wins.
    std::map<QString, const PaymentMethodInfo*> methods;
    for (const PaymentMethodInfo& method : bootstrap.paymentMethods()) {
        methods[JsonRead::qtext(method.data(), "name")] = &method;
    }

    const int64_t sessionId = JsonRead::refId(session.data(), "id").value_or(0);
    std::vector<ReceiptData> receipts;
    int64_t provisional = 0;
    for (const PendingOrder& order : orders) {
        // Cancelled rows must stay out: OrderService also cancels a refused copy of a sale that
        // another row already records, and counting both would double that sale.
        if (order.sessionId != sessionId || order.status == QLatin1String(PendingOrder::kCancelled) ||
            order.isSaleOrder()) {
            continue;
        }
        auto receipt = receiptOf(order);
        if (!receipt) {
            continue;
        }
        receipts.push_back(std::move(*receipt));
        // Conflicts count as provisional along with pending rows, since neither has a confirmed
        // sale behind it.
        if (order.status != QLatin1String(PendingOrder::kSynced)) {
            ++provisional;
        }
    }

    std::vector<PaymentEntry> payments;
    // Finds the entry by linear search, or appends one, which keeps the methods in order of first
    // use. The returned reference points into the vector and is valid only until a later call
    // appends another entry.
    auto entryFor = [&](const QString& name) -> PaymentEntry& {
        for (PaymentEntry& entry : payments) {
            if (entry.name == name) {
                return entry;
            }
        }
        PaymentEntry entry;
        entry.name = name;
        if (const auto it = methods.find(name); it != methods.end()) {
            entry.id = JsonRead::refId(it->second->data(), "id").value_or(0);
            entry.isCash = JsonRead::flag(it->second->data(), "is_cash_count");
        }
        payments.push_back(entry);
        return payments.back();
    };

    int64_t saleCount = 0, refundCount = 0, invoiceCount = 0;
    double salesTotal = 0, refundsTotal = 0, netTotal = 0, taxTotal = 0, discountTotal = 0, roundingTotal = 0;
    ProductGroups sold, returned;
    for (const ReceiptData& receipt : receipts) {
        for (const ReceiptPayment& payment : receipt.payments) {
            // A line of 0,00 (a refund that gives nothing back) moved no money: it is no payment to count.
            if (currency.round(payment.amount) == 0) {
                continue;
            }
            PaymentEntry& entry = entryFor(payment.name);
            entry.amount += payment.amount;
            entry.count += 1;
        }
        // Payments carry the amount tendered: the change left the drawer in cash.
        if (receipt.change > 0) {
            // Runs after the receipt's own payments are added, so a cash entry they create can be
            // found. For a sale of 37.50 paid with 50 in cash, the entry gains 50 and then loses
            // the change of 12.50, leaving 37.50. The payment count stays as it was.
            const auto cash = std::find_if(payments.begin(), payments.end(), [](const auto& e) { return e.isCash; });
            if (cash != payments.end()) {
                cash->amount -= receipt.change;
            }
        }
        // A receipt with a total of zero, such as an even exchange, counts as a sale.
        if (receipt.total >= 0) {
            ++saleCount;
            salesTotal += receipt.total;
        } else {
            ++refundCount;
            refundsTotal += receipt.total;
        }
        if (receipt.isOfficialInvoice()) {
            ++invoiceCount;
        }
        netTotal += receipt.total;
        // What the customer settled beyond the total: the cash rounding, booked apart from the sales.
        roundingTotal += receipt.settled() - receipt.total;
        taxTotal += receipt.tax;
        for (const ReceiptLine& line : receipt.lines) {
            // The line's subtotal is already discounted, so the full price is worked back from it:
            // 90 at 10% gives 90 / 0.9 = 100, a discount of 10. At 100% the divisor would be zero,
            // so such lines add nothing.
            if (line.discount > 0 && line.discount < 100) {
                discountTotal += line.subtotalIncl / (1 - line.discount / 100) - line.subtotalIncl;
            }
            // The sign of each line's quantity decides here, not the receipt's total, so an
            // exchange can feed both lists. A quantity of zero enters neither.
            if (line.qty > 0) {
                sold.add(line);
            } else if (line.qty < 0) {
                returned.add(line);
            }
        }
    }

    double cashPayments = 0;
    Json paymentList = Json::array();
    for (PaymentEntry& entry : payments) {
        // Rounded before it joins the cash sum, so that the expected cash agrees with the amounts
        // listed per method.
        entry.amount = currency.round(entry.amount);
        if (entry.isCash) {
            cashPayments += entry.amount;
        }
        paymentList.push_back(Json{{"id", entry.id},
                                   {"name", entry.name.toStdString()},
                                   {"is_cash", entry.isCash},
                                   {"amount", entry.amount},
                                   {"count", entry.count}});
    }

    const Json& sessionData = session.data();
    const QString sessionUser = session.userName();
    // Net and tax are rounded before the untaxed total is taken from them, so the three printed
    // figures add up.
    const double net = currency.round(netTotal);
    const double tax = currency.round(taxTotal);
    Json report = Json::object();
    report["offline"] = true;
    report["provisional_count"] = provisional;
    report["session_name"] = session.name().toStdString();
    report["config_name"] = JsonRead::text(bootstrap.config().data(), "name");
    report["company_name"] = JsonRead::text(bootstrap.company().data(), "name");
    report["user_name"] = (sessionUser.isEmpty() ? cashierName : sessionUser).toStdString();
    const Json* startAt = JsonRead::member(sessionData, "start_at");
    report["start_at"] = startAt ? *startAt : Json(nullptr);
    report["stop_at"] = false;
    report["printed_at"] = Fmt::odooUtc(nowUtc).toStdString();
    report["state"] = "opened";
    report["currency"] = currency.toJson();
    // Counts the receipts that could be read, and therefore equals the sale count plus the refund
    // count.
    report["order_count"] = static_cast<int64_t>(receipts.size());
    report["sale_count"] = saleCount;
    report["refund_count"] = refundCount;
    report["invoice_count"] = invoiceCount;
    report["sales_total"] = currency.round(salesTotal);
    report["refunds_total"] = currency.round(refundsTotal);
    report["net_total"] = net;
    report["rounding_total"] = currency.round(roundingTotal) + 0.0;  // never -0,00
    report["tax_total"] = tax;
    report["untaxed_total"] = currency.round(net - tax);
    report["discount_total"] = currency.round(discountTotal);
    report["payments"] = std::move(paymentList);
    const double opening = currency.round(session.openingCash());
    // The moves_unknown flag tells an empty list of moves from a session without any. Expected
    // cash is therefore the opening plus cash payments only: 100 and 37.50 give 137.50.
    report["cash"] = Json{{"control", bootstrap.config().cashControl()},
                          {"opening", opening},
                          {"moves", Json::array()},
                          {"moves_unknown", true},
                          {"moves_total", 0.0},
                          {"expected", currency.round(opening + cashPayments)},
                          {"counted", false},
                          {"difference", false}};
    report["details"] = details;
    if (details) {
        report["products_sold"] = sold.toJson(currency);
        report["products_returned"] = returned.toJson(currency);
    }
    return report;
}

}  // namespace corvel
