/*
 * Converts a sale between its database row and a PendingOrder. columnList and toRow must agree by
 * position, while fromRow reads by column name, so a new column has to be added to all three. The
 * synced_at column holds sentAt or syncedAt depending on isUnsynced, so the status decides what
 * the stored time means.
 */
#include "data/store/pending_order.h"

#include "core/format_error.h"
#include "data/store/store_json.h"
#include "data/store/store_time.h"

namespace corvel {

namespace {

std::optional<Json> optionalJson(const SqlValue& value, std::string_view what) {
    if (const auto* text = value.textPtr()) {
        return StoreJson::decode(*text, what);
    }
    return std::nullopt;
}

// Only NULL counts as no time. A value that is not text or does not parse raises instead, so a
// damaged stamp is not mistaken for a missing one.
std::optional<QDateTime> optionalTime(const SqlValue& value, std::string_view what) {
    if (value.isNull()) {
        return std::nullopt;
    }
    const auto* text = value.textPtr();
    auto time = text ? StoreTime::parse(*text) : std::nullopt;
    if (!time) {
        throw FormatError(std::string(what) + " is not a time");
    }
    return time;
}

}  // namespace

// Fifteen names, matched one to one by the fifteen values of toRow.
const char* PendingOrder::columnList() {
    return "uuid, config_id, session_id, created_at, payload, status, total, reference, offline, attempts, "
           "last_error_code, last_error, result, synced_at, receipt";
}

// Only the time that fits the status is written: a syncedAt set on a pending order is not stored.
SqlArgs PendingOrder::toRow() const {
    // One column holds either time: a row is sent only while unsynced, and settled only once it no longer is.
    const std::optional<QDateTime>& settledOrSent = isUnsynced() ? sentAt : syncedAt;
    auto jsonText = [](const std::optional<Json>& value) -> SqlValue {
        return value ? SqlValue(StoreJson::encode(*value)) : SqlValue();
    };
    return {
        SqlValue(uuid),
        SqlValue(configId),
        SqlValue(sessionId),
        SqlValue(StoreTime::format(createdAt)),
        SqlValue(StoreJson::encode(payload)),
        SqlValue(status),
        SqlValue(total),
        SqlValue(reference),
        SqlValue(offline),
        SqlValue(attempts),
        SqlValue(lastErrorCode),
        SqlValue(lastError),
        jsonText(result),
        settledOrSent ? SqlValue(StoreTime::format(*settledOrSent)) : SqlValue(),
        jsonText(receipt),
    };
}

// NULL ids, totals and attempts become 0, but a missing creation time or an unknown status raises.
PendingOrder PendingOrder::fromRow(const SqlRow& row) {
    PendingOrder order;
    order.uuid = row["uuid"].toQString().value_or(QString());
    order.configId = row["config_id"].toInteger().value_or(0);
    order.sessionId = row["session_id"].toInteger().value_or(0);
    const auto created = optionalTime(row["created_at"], "orders.created_at");
    if (!created) {
        throw FormatError("orders.created_at is missing");
    }
    order.createdAt = *created;
    order.payload = StoreJson::decodeObject(row["payload"].toText().value_or(std::string()), "orders.payload");
    // Must be set and checked before synced_at is read: isUnsynced picks the field that receives
    // the time, and would send an unknown status's time to syncedAt.
    order.status = row["status"].toQString().value_or(QString());
    if (!isKnownStatus(order.status)) {
        // Not a word this program writes: whether the sale was sent cannot be told, so it is neither sent nor
        // forgotten.
        throw FormatError("orders.status is not a known status: \"" + order.status.left(40).toStdString() + "\"");
    }
    order.total = row["total"].toReal().value_or(0.0);
    order.reference = row["reference"].toQString().value_or(QString());
    order.offline = row["offline"].toInteger() == 1;
    order.attempts = row["attempts"].toInteger().value_or(0);
    order.lastErrorCode = row["last_error_code"].toQString();
    order.lastError = row["last_error"].toQString();
    order.result = optionalJson(row["result"], "orders.result");
    (order.isUnsynced() ? order.sentAt : order.syncedAt) = optionalTime(row["synced_at"], "orders.synced_at");
    order.receipt = optionalJson(row["receipt"], "orders.receipt");
    return order;
}

// The comparison is exact, so "Synced" is not known.
bool PendingOrder::isKnownStatus(const QString& status) {
    for (const char* known : {kPending, kSynced, kConflict, kCancelled}) {
        if (status == QLatin1String(known)) {
            return true;
        }
    }
    return false;
}

// A conflict still counts as unsynced, so its stored time is read as sentAt.
bool PendingOrder::isUnsynced() const {
    return status == QLatin1String(kPending) || status == QLatin1String(kConflict);
}

// A payload whose kind is missing or not a string is not a sale order; the type is checked first
// because get would raise on another one.
bool PendingOrder::isSaleOrder() const {
    const auto kind = payload.find("corvel_kind");
    return kind != payload.end() && kind->is_string() && kind->get<std::string>() == "sale_order";
}

}  // namespace corvel
