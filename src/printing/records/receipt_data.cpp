/*
 * Builds the printable receipt from one of three sources and writes it to its stored form.
 * fromServer and fromJson read JSON through the strict readers of ReceiptRead, so a wrong value
 * throws before a receipt is returned; local copies figures already computed for the cart. toJson
 * and fromJson are a pair: a key changed in one must change in the other, or stored receipts stop
 * loading. In all three ways `paid` holds the amount tendered with the change still in it, which
 * settled relies on.
 */
#include "printing/records/receipt_data.h"

#include "core/fmt.h"
#include "core/json_read.h"
#include "core/json_type_error.h"
#include "domain/pos/cart_totals.h"
#include "domain/pos/payment_line.h"
#include "printing/records/receipt_read.h"

namespace corvel {

namespace {

// A tax without an invoice label is shown under its name, so each tax gives exactly one entry.
QStringList taxLabelsOf(const std::vector<TaxDef>& taxes) {
    QStringList labels;
    for (const TaxDef& tax : taxes) {
        labels.append(QString::fromStdString(tax.invoiceLabel.empty() ? tax.name : tax.invoiceLabel));
    }
    return labels;
}

// Gives none for a missing key and for any value that is not an object, such as the null toJson
// writes for an absent partner or loyalty block. The result is a copy, so the receipt does not
// depend on the JSON it was read from.
std::optional<Json> objectCopy(const Json& map, std::string_view key) {
    const Json* value = JsonRead::member(map, key);
    if (value && value->is_object()) {
        return *value;
    }
    return std::nullopt;
}

std::optional<Partner> partnerOf(const Json& map) {
    auto data = objectCopy(map, "partner");
    if (!data) {
        return std::nullopt;
    }
    // The copy belongs to this function alone, so it can be moved into the partner.
    return Partner(std::move(*data));
}

// Reads the date as toJson writes it, ISO 8601 with milliseconds in UTC. The final toUTC also
// brings a text with another offset to UTC: "2024-05-01T12:00:00.000+02:00" becomes 10:00 UTC. A
// text that does not parse throws, unlike in fromServer, which falls back to the current time.
QDateTime parseStoredDate(const Json& json) {
    const QString text = ReceiptRead::requiredText(json, "date");
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        throw JsonTypeError("type error: \"date\" is not an ISO-8601 date-time: " + text.toStdString());
    }
    return date.toUTC();
}

}  // namespace

ReceiptData ReceiptData::fromServer(const Json& record, const QString& kind, bool reprint) {
    ReceiptData r;
    r.currency = CurrencyInfo::fromJson(JsonRead::requireMap(record, "currency"));
    // The invoice is optional: without an object here the name stays unset and the posted flag
    // false, so isOfficialInvoice gives false. A name that is not a string is passed over without
    // an error.
    if (const Json* invoice = JsonRead::member(record, "invoice"); invoice && invoice->is_object()) {
        if (const Json* name = JsonRead::member(*invoice, "name"); name && name->is_string()) {
            r.invoiceName = QString::fromStdString(name->get<std::string>());
        }
        r.invoicePosted = JsonRead::text(*invoice, "state") == "posted";
    }
    r.reference = ReceiptRead::text(record, "pos_reference");
    r.orderName = ReceiptRead::text(record, "name");
    r.uuid = ReceiptRead::text(record, "uuid");
    r.cashier = ReceiptRead::text(record, "cashier");
    r.sessionName = ReceiptRead::text(record, "session_name");
    const Json* dateOrder = JsonRead::member(record, "date_order");
    const auto date = dateOrder ? Fmt::parseOdoo(*dateOrder) : std::nullopt;
    // A date that is missing or cannot be parsed does not stop the receipt; it then carries the
    // time at which it was built.
    r.date = date ? *date : QDateTime::currentDateTime();
    for (const Json& line : ReceiptRead::maps(record, "lines", true)) {
        r.lines.push_back(ReceiptLine::fromServer(line));
    }
    r.untaxed = ReceiptRead::requiredNumber(record, "amount_untaxed");
    r.tax = ReceiptRead::requiredNumber(record, "amount_tax");
    r.total = ReceiptRead::requiredNumber(record, "amount_total");
    r.change = ReceiptRead::requiredNumber(record, "amount_return");
    // The record's paid amount is net of change, so the change is added back and must be read
    // first. With amount_paid 42 and amount_return 8, `paid` is 50, and settled later gives 42
    // again.
    r.paid = ReceiptRead::requiredNumber(record, "amount_paid") + r.change;
    // Tax groups may be missing here, and a group's base defaults to 0; fromJson requires both,
    // since toJson always writes them.
    for (const Json& group : ReceiptRead::maps(record, "tax_groups", false)) {
        r.taxGroups.push_back({ReceiptRead::text(group, "name"), ReceiptRead::number(group, "base", 0),
                               ReceiptRead::requiredNumber(group, "amount")});
    }
    for (const Json& payment : ReceiptRead::maps(record, "payments", false)) {
        // Change is already held in `change`; listing its line as well would show it among the
        // tenders.
        if (JsonRead::flag(payment, "is_change")) {
            continue;
        }
        const Json* card = JsonRead::member(payment, "card");
        r.payments.push_back({ReceiptRead::text(payment, "name"), ReceiptRead::requiredNumber(payment, "amount"),
                              card ? ReceiptPayment::cardOf(*card) : std::nullopt});
    }
    r.partner = partnerOf(record);
    r.loyalty = objectCopy(record, "loyalty");
    r.provisional = false;
    r.slipsPrinted = false;
    r.kind = kind;
    r.reprint = reprint;
    return r;
}

// Copies the cart's totals as they are, without summing the lines again, so the printed figures
// match those of the cart. Product lines come first and reward lines after them, each in the order
// of the totals.
ReceiptData ReceiptData::local(const QString& cashier, const CurrencyInfo& currency, const QDateTime& date,
                               const std::optional<Partner>& partner, const std::vector<PaymentLine>& payments,
                               const QString& reference, double change, const QString& sessionName,
                               const CartTotals& totals, const QString& uuid, ReceiptLocalOptions options) {
    ReceiptData r;
    r.kind = options.kind;
    // isSale looks at `kind`, so the kind must be assigned before this line. An explicit option
    // wins over the default, even when it is false.
    r.provisional = options.provisional.value_or(r.isSale());
    r.reference = reference;
    r.uuid = uuid;
    r.date = date;
    r.cashier = cashier;
    r.sessionName = sessionName;
    r.currency = currency;
    r.partner = partner;
    for (const ComputedLine& computed : totals.lines) {
        const CartLine& line = computed.line;
        const Json& product = line.product.data();
        ReceiptLine out;
        // A product without a usable id gets 0 rather than an error, because a receipt made on the
        // till must not fail on product data.
        out.productId = JsonRead::refId(product, "id").value_or(0);
        // A custom name replaces the product's name only when something is left after trimming;
        // one made of blanks counts as none.
        const QString custom = line.customName.value_or(QString()).trimmed();
        out.name = custom.isEmpty() ? line.product.name() : custom;
        out.code = JsonRead::qtext(product, "default_code");
        out.barcode = JsonRead::qtext(product, "barcode");
        out.uom = JsonRead::qtext(product, "uom_name");
        out.qty = line.qty;
        out.discount = line.discount;
        out.priceUnit = computed.unitPrice;
        out.subtotal = computed.totalExcluded;
        out.subtotalIncl = computed.totalIncluded;
        out.taxLabels = taxLabelsOf(computed.taxes);
        out.note = line.customerNote;
        r.lines.push_back(std::move(out));
    }
    // Rewards become ordinary lines, with the description as name. Code, barcode, unit and
    // discount keep their defaults, as nothing is set for them here.
    for (const ComputedRewardLine& reward : totals.rewardLines) {
        ReceiptLine out;
        out.productId = reward.reward.reward.discountLineProductId.value_or(0);
        out.name = QString::fromStdString(reward.reward.reward.description);
        out.qty = reward.reward.qty;
        out.priceUnit = reward.reward.unitPrice;
        out.subtotal = reward.totalExcluded;
        out.subtotalIncl = reward.totalIncluded;
        out.taxLabels = taxLabelsOf(reward.taxes);
        // Sets an empty note rather than none. The two differ in ReceiptLine's comparison and in
        // the stored form, where none is written as null.
        out.note = QString();
        r.lines.push_back(std::move(out));
    }
    r.untaxed = totals.untaxed;
    r.tax = totals.tax;
    r.total = totals.total;
    for (const PaymentLine& line : payments) {
        // Each payment line counts in full towards `paid`; the change is passed in separately and
        // is not taken off here.
        r.paid += line.amount;
        ReceiptPayment payment{JsonRead::qtext(line.method.data(), "name"), line.amount, std::nullopt};
        // Only a line marked approved gets card data, and having card data is what makes
        // cardPayments pick it up. An approved line with unknown values still counts, because
        // tillCard gives empty texts for them.
        if (line.approved) {
            payment.card = ReceiptPayment::tillCard(line);
        }
        r.payments.push_back(std::move(payment));
    }
    r.change = change;
    for (const TaxGroupTotal& group : totals.taxGroups) {
        r.taxGroups.push_back({QString::fromStdString(group.name), group.base, group.amount});
    }
    return r;
}

// Reads the keys toJson writes. Lists and figures are required, while texts such as the cashier or
// order name may be missing and are then empty.
ReceiptData ReceiptData::fromJson(const Json& json) {
    ReceiptData r;
    r.reference = ReceiptRead::requiredText(json, "reference");
    r.orderName = ReceiptRead::text(json, "order_name");
    r.uuid = ReceiptRead::requiredText(json, "uuid");
    r.date = parseStoredDate(json);
    r.cashier = ReceiptRead::text(json, "cashier");
    r.sessionName = ReceiptRead::text(json, "session_name");
    r.currency = CurrencyInfo::fromJson(JsonRead::requireMap(json, "currency"));
    for (const Json& line : ReceiptRead::maps(json, "lines", true)) {
        r.lines.push_back(ReceiptLine::fromJson(line));
    }
    r.untaxed = ReceiptRead::requiredNumber(json, "untaxed");
    r.tax = ReceiptRead::requiredNumber(json, "tax");
    r.total = ReceiptRead::requiredNumber(json, "total");
    r.paid = ReceiptRead::requiredNumber(json, "paid");
    r.change = ReceiptRead::requiredNumber(json, "change");
    for (const Json& group : ReceiptRead::maps(json, "tax_groups", true)) {
        r.taxGroups.push_back({ReceiptRead::requiredText(group, "name"), ReceiptRead::requiredNumber(group, "base"),
                               ReceiptRead::requiredNumber(group, "amount")});
    }
    for (const Json& payment : ReceiptRead::maps(json, "payments", true)) {
        const Json* card = JsonRead::member(payment, "card");
        r.payments.push_back({ReceiptRead::requiredText(payment, "name"),
                              ReceiptRead::requiredNumber(payment, "amount"),
                              card ? ReceiptPayment::cardOf(*card) : std::nullopt});
    }
    r.provisional = JsonRead::flag(json, "provisional");
    r.partner = partnerOf(json);
    r.loyalty = objectCopy(json, "loyalty");
    const QString kind = ReceiptRead::text(json, "kind");
    // A stored form without a kind, or with an empty one, is read as a sale.
    r.kind = kind.isEmpty() ? QString::fromLatin1(kSale) : kind;
    return r;
}

// The invoice name, the posted flag, `reprint` and `slipsPrinted` are not part of the stored form,
// so a receipt read back has their defaults.
Json ReceiptData::toJson() const {
    Json j = Json::object();
    j["reference"] = reference.toStdString();
    j["order_name"] = orderName.toStdString();
    j["uuid"] = uuid.toStdString();
    // Converted to UTC so that the text does not depend on the till's time zone; parseStoredDate
    // expects this same format.
    j["date"] = date.toUTC().toString(Qt::ISODateWithMs).toStdString();
    j["cashier"] = cashier.toStdString();
    j["session_name"] = sessionName.toStdString();
    j["currency"] = currency.toJson();
    Json lineList = Json::array();
    for (const ReceiptLine& line : lines) {
        lineList.push_back(line.toJson());
    }
    j["lines"] = std::move(lineList);
    j["untaxed"] = untaxed;
    j["tax"] = tax;
    j["total"] = total;
    j["paid"] = paid;
    j["change"] = change;
    Json groups = Json::array();
    for (const ReceiptTaxGroup& group : taxGroups) {
        groups.push_back(Json{{"name", group.name.toStdString()}, {"base", group.base}, {"amount", group.amount}});
    }
    j["tax_groups"] = std::move(groups);
    Json paymentList = Json::array();
    for (const ReceiptPayment& payment : payments) {
        paymentList.push_back(payment.toJson());
    }
    j["payments"] = std::move(paymentList);
    j["provisional"] = provisional;
    // Written as null when there is none, which objectCopy turns back into none on reading.
    j["partner"] = partner ? partner->data() : Json(nullptr);
    j["loyalty"] = loyalty ? *loyalty : Json(nullptr);
    j["kind"] = kind.toStdString();
    return j;
}

// Rounding also clears what subtracting doubles leaves behind: 0.3 - 0.1 gives
// 0.19999999999999998, which a step of 0.01 brings back to 0.2.
double ReceiptData::settled() const {
    return currency.round(paid - change);
}

// A provisional receipt never counts as an official invoice, even with a posted invoice and a
// name.
bool ReceiptData::isOfficialInvoice() const {
    return invoicePosted && invoiceName && !invoiceName->isEmpty() && !provisional;
}

// Returns copies in payment order; changing them does not change the receipt's own payments.
std::vector<ReceiptPayment> ReceiptData::cardPayments() const {
    std::vector<ReceiptPayment> out;
    for (const ReceiptPayment& payment : payments) {
        if (payment.card) {
            out.push_back(payment);
        }
    }
    return out;
}

}  // namespace corvel
