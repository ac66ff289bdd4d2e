/*
 * Turns a cart into a JSON-backed snapshot and back. On the way out, each cart line becomes a
 * small map holding a product id and the cashier's choices, next to the sale-wide fields. On the
 * way in, the outer structure is checked when the JSON is read, but the content of the lines only
 * when they are restored into a cart. Products are then looked up again by id, while the partner
 * comes back from its stored data. The removed-rewards flag and the checkout travel with the
 * snapshot but are not applied to the cart, so the caller has to read them itself.
 */
#include "domain/pos/held_order.h"

#include <cmath>

#include "core/json_read.h"
#include "core/json_type_error.h"
#include "core/uuid.h"
#include "data/models/partner.h"

namespace corvel {

namespace {

// Treats a null member like an absent one, so the optional readers below give "no value" for both
// and reserve their errors for a value of the wrong type.
const Json* present(const Json& map, std::string_view key) {
    const Json* value = JsonRead::member(map, key);
    return value && !value->is_null() ? value : nullptr;
}

// Being noreturn, it lets callers dereference an optional right after the check that calls it.
[[noreturn]] void typeError(std::string_view key, std::string_view expected) {
    throw JsonTypeError("type error: \"" + std::string(key) + "\" must be " + std::string(expected));
}

std::optional<int64_t> optionalInt(const Json& map, std::string_view key) {
    const Json* value = present(map, key);
    if (!value) {
        return std::nullopt;
    }
    // A number written with a fraction, such as 5.0, is held as floating point and is refused
    // here, even though its value is whole.
    if (!value->is_number_integer()) {
        typeError(key, "an integer");
    }
    return value->get<int64_t>();
}

std::optional<double> optionalNumber(const Json& map, std::string_view key) {
    const Json* value = present(map, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        typeError(key, "a number");
    }
    return value->get<double>();
}

std::optional<QString> optionalText(const Json& map, std::string_view key) {
    const Json* value = present(map, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        typeError(key, "a text");
    }
    return QString::fromStdString(value->get<std::string>());
}

Json textOrNull(const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// The stamp keeps milliseconds and is in UTC, the same format that fromJson parses, so a saved
// time reads back as the same instant.
QString utcStamp(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// One stored line, checked in full before any product is looked up.
struct StoredLine {
    int64_t productId = 0;
    double qty = 0;
    CartLineOptions options;
    std::optional<QString> discountBarcode;

    // Only the product id and the quantity are required; the other members may be absent or null.
    // The stored "name" is not read, since the product is looked up again.
    static StoredLine read(const Json& map) {
        StoredLine line;
        const std::optional<int64_t> productId = optionalInt(map, "product_id");
        if (!productId) {
            typeError("product_id", "an integer");
        }
        const std::optional<double> qty = optionalNumber(map, "qty");
        if (!qty) {
            typeError("qty", "a number");
        }
        line.productId = *productId;
        line.qty = *qty;
        line.options.discount = optionalNumber(map, "discount").value_or(0);
        // Stays empty when absent instead of becoming 0, because a manual price of 0 is a real
        // price and must differ from having none.
        line.options.manualPrice = optionalNumber(map, "manual_price");
        line.options.customerNote = optionalText(map, "customer_note").value_or(QString());
        line.options.scannedBarcode = optionalText(map, "barcode");
        line.options.customName = optionalText(map, "custom_name");
        line.discountBarcode = optionalText(map, "discount_barcode");
        return line;
    }
};

}  // namespace

HeldOrder::HeldOrder(QString id, QDateTime createdAt, QString label, std::vector<Json> lines, double total,
                     std::optional<Json> partner, std::optional<int64_t> pricelistId,
                     std::optional<int64_t> fiscalPositionId, bool toInvoice, QString note,
                     std::optional<QString> editUuid, std::optional<QString> editName)
    : m_id(std::move(id)),
      m_createdAt(createdAt.toUTC()),
      m_label(std::move(label)),
      m_lines(std::move(lines)),
      m_total(total),
      m_partner(std::move(partner)),
      m_pricelistId(pricelistId),
      m_fiscalPositionId(fiscalPositionId),
      m_toInvoice(toInvoice),
      m_note(std::move(note)),
      m_editUuid(std::move(editUuid)),
      m_editName(std::move(editName)) {}

HeldOrder HeldOrder::fromCart(const Cart& cart, const QString& label, double total) {
    return fromCart(cart, label, total, SystemClock());
}

// Each call gets a new id and the clock's current time, so parking the same cart twice gives two
// distinct held sales. The total is taken as passed in, not computed from the lines.
HeldOrder HeldOrder::fromCart(const Cart& cart, const QString& label, double total, const Clock& clock) {
    std::vector<Json> lines;
    lines.reserve(cart.lines.size());
    for (const CartLine& line : cart.lines) {
        Json map = Json::object();
        map["product_id"] = line.product.id();
        map["name"] = line.displayName().toStdString();
        // Kept apart from the display name above, so that a restore can tell a name given to this
        // line from one that belongs to the product.
        if (line.customName) {
            map["custom_name"] = line.customName->toStdString();
        }
        map["qty"] = line.qty;
        map["discount"] = line.discount;
        map["manual_price"] = line.manualPrice ? Json(*line.manualPrice) : Json(nullptr);
        map["customer_note"] = line.customerNote.toStdString();
        if (line.scannedBarcode) {
            map["barcode"] = line.scannedBarcode->toStdString();
        }
        if (line.discountBarcode) {
            map["discount_barcode"] = line.discountBarcode->toStdString();
        }
        lines.push_back(std::move(map));
    }
    std::optional<Json> partner;
    if (cart.partner) {
        // The partner's whole data is stored, so a recall needs no partner lookup.
        partner = cart.partner->data();
    }
    return HeldOrder(newUuid(), clock.nowUtc(), label, std::move(lines), total, std::move(partner), cart.pricelistId,
                     cart.fiscalPositionId, cart.toInvoice, cart.note, cart.editUuid, cart.editName);
}

Json HeldOrder::toJson() const {
    Json map = Json::object();
    map["id"] = m_id.toStdString();
    map["created_at"] = utcStamp(m_createdAt).toStdString();
    map["label"] = m_label.toStdString();
    map["lines"] = Json(m_lines);
    map["total"] = m_total;
    map["partner"] = m_partner ? *m_partner : Json(nullptr);
    map["pricelist_id"] = m_pricelistId ? Json(*m_pricelistId) : Json(nullptr);
    map["fiscal_position_id"] = m_fiscalPositionId ? Json(*m_fiscalPositionId) : Json(nullptr);
    map["to_invoice"] = m_toInvoice;
    map["note"] = m_note.toStdString();
    // The members from here on are written only when they are set, unlike those above, which
    // appear as null when empty.
    if (m_editUuid) {
        map["edit_uuid"] = textOrNull(m_editUuid);
    }
    if (m_editName) {
        map["edit_name"] = textOrNull(m_editName);
    }
    if (m_rewardsRemoved) {
        map["rewards_removed"] = true;
    }
    if (m_checkout) {
        map["checkout"] = *m_checkout;
    }
    return map;
}

HeldOrder HeldOrder::fromJson(const Json& map) {
    if (!map.is_object()) {
        throw JsonTypeError("type error: a held sale must be a map");
    }
    const std::optional<QString> id = optionalText(map, "id");
    if (!id) {
        typeError("id", "a text");
    }
    const std::optional<QString> createdText = optionalText(map, "created_at");
    if (!createdText) {
        typeError("created_at", "a text");
    }
    const QDateTime createdAt = QDateTime::fromString(*createdText, Qt::ISODateWithMs);
    if (!createdAt.isValid()) {
        typeError("created_at", "an ISO 8601 time");
    }

    std::vector<Json> lines;
    // A missing or null list gives a held sale without lines; only a value of another type is an
    // error.
    if (const Json* list = present(map, "lines")) {
        if (!list->is_array()) {
            typeError("lines", "a list");
        }
        for (const Json& line : *list) {
            if (!line.is_object()) {
                typeError("lines", "a list of maps");
            }
            lines.push_back(line);
        }
    }

    std::optional<Json> partner;
    // A partner that is not a map is dropped and the sale is still read, whereas a checkout of the
    // wrong type below is refused.
    if (const Json* value = present(map, "partner"); value && value->is_object()) {
        partner = *value;
    }

    std::optional<Json> checkout;
    if (const Json* value = present(map, "checkout")) {
        if (!value->is_object()) {
            typeError("checkout", "a map");
        }
        checkout = *value;
    }

    // No sale comes near: a larger figure is damage, which the held list would print as hundreds of digits.
    constexpr double kMaxTotal = 1e13;
    const double total = optionalNumber(map, "total").value_or(0);
    // Written as a negated "less than" so that NaN, for which each comparison is false, is refused
    // too. The limit itself is also refused, and the sign does not matter.
    if (!(std::fabs(total) < kMaxTotal)) {
        typeError("total", "an amount below 10^13");
    }

    return HeldOrder(*id, createdAt, optionalText(map, "label").value_or(QString()), std::move(lines), total,
                     std::move(partner), optionalInt(map, "pricelist_id"), optionalInt(map, "fiscal_position_id"),
                     JsonRead::flag(map, "to_invoice"), optionalText(map, "note").value_or(QString()),
                     optionalText(map, "edit_uuid"), optionalText(map, "edit_name"))
        .withRewardsRemoved(JsonRead::flag(map, "rewards_removed"))
        .withCheckout(checkout);
}

// Works in three passes: parse the stored lines, look up their products, then change the cart.
// Errors thrown by the first two passes therefore leave the cart untouched, and this order must be
// kept.
int HeldOrder::restoreInto(Cart& cart, const ProductLookup& lookup) const {
    std::vector<StoredLine> stored;
    stored.reserve(m_lines.size());
    for (const Json& map : m_lines) {
        stored.push_back(StoredLine::read(map));
    }

    std::vector<CartLine> restored;
    int skipped = 0;
    for (StoredLine& line : stored) {
        std::optional<Product> product = lookup(line.productId);
        if (!product) {
            // An unknown product is counted, not treated as an error: with three stored lines and
            // one product gone, two are restored and 1 is returned.
            ++skipped;
            continue;
        }
        CartLine& added = restored.emplace_back(std::move(*product), line.qty, std::move(line.options));
        // The discount barcode is not part of the line options, so it is set once the line exists.
        added.discountBarcode = std::move(line.discountBarcode);
    }

    for (CartLine& line : restored) {
        cart.lines.push_back(std::move(line));
    }
    // Lines are appended to those already in the cart, but from here the sale-wide fields are
    // overwritten, also with "none": a partner chosen before the recall is lost if the held sale
    // had none.
    cart.partner = m_partner ? std::optional<Partner>(Partner(*m_partner)) : std::nullopt;
    cart.pricelistId = m_pricelistId;
    cart.fiscalPositionId = m_fiscalPositionId;
    cart.note = m_note;
    cart.editUuid = m_editUuid;
    cart.editName = m_editName;
    // An invoice request is kept only together with a partner, so a stored flag without one is
    // turned off.
    cart.toInvoice = m_toInvoice && cart.partner.has_value();
    // Selects the last line of the whole cart. If every stored line was skipped, that is a line
    // the cart held before, or no selection when it is empty.
    cart.selectedUuid = cart.lines.empty() ? std::nullopt : std::optional<QString>(cart.lines.back().uuid);
    return skipped;
}

std::optional<QString> HeldOrder::partnerName() const {
    if (!m_partner) {
        return std::nullopt;
    }
    return Partner(*m_partner).name();
}

// Adds up quantities instead of counting lines: two lines of 2 and 0.5 give 2.5.
double HeldOrder::itemCount() const {
    double count = 0;
    for (const Json& line : m_lines) {
        count += JsonRead::number(line, "qty");
    }
    return count;
}

}  // namespace corvel
