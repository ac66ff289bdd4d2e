/*
 * Turns journal rows and server orders into the texts, colours and button flags that the orders
 * page draws, and holds the two lists behind its tabs. publish() fills both lists, and
 * pendingRows() and historyRows() split the journal between the tabs. The remaining functions are
 * static and work from their arguments alone, so a tile can be built again at any time with the
 * same outcome. Journal rows take their receipt and server name from the stored answer, which is
 * read leniently: a part that is absent gives an empty text or a missing button.
 */
#include "ui/screens/backoffice/orders_model.h"

#include "core/fmt.h"
#include "core/json_read.h"
#include "data/orders/order_service.h"
#include "data/store/store_time.h"
#include "l10n/s.h"

namespace corvel {

namespace {

// Gives one member of a stored answer as text: a string as it is, another value as its JSON, so 42
// becomes "42". No answer, an answer that is not an object, and an absent or null member all give
// an empty text.
QString resultText(const std::optional<Json>& result, const char* key) {
    if (!result || !result->is_object()) {
        return {};
    }
    const auto it = result->find(key);
    if (it == result->end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// An id sent as text, such as "42", does not count.
bool hasIntegerId(const std::optional<Json>& result) {
    return result && result->is_object() && result->contains("id") && (*result)["id"].is_number_integer();
}

}  // namespace

void OrdersModel::publish(QList<PendingOrder> local, std::vector<Json> server) {
    // Goes through publishJournal() so that the journal is also marked as read.
    publishJournal(std::move(local));
    m_server = std::move(server);
}

// Tests the same isUnsynced() as historyRows() with the opposite outcome, so a journal row lies in
// exactly one of the two tabs.
QList<PendingOrder> OrdersModel::pendingRows() const {
    QList<PendingOrder> rows;
    for (const PendingOrder& row : m_local) {
        if (row.isUnsynced()) {
            rows.append(row);
        }
    }
    return rows;
}

QList<PendingOrder> OrdersModel::historyRows() const {
    QList<PendingOrder> rows;
    for (const PendingOrder& row : m_local) {
        if (!row.isUnsynced()) {
            rows.append(row);
        }
    }
    return rows;
}

// Decides the look of a journal row and which buttons it offers. The page relies on two of the
// flags without checking again: modify means that the row has a result, and reprint that
// receiptOf() gives a receipt.
OrdersModel::JournalTile OrdersModel::journalTile(const PendingOrder& row, const S& texts) {
    JournalTile tile;
    const bool synced = row.status == QLatin1String(PendingOrder::kSynced);
    if (row.status == QLatin1String(PendingOrder::kPending)) {
        tile.chipKey = QStringLiteral("orders.status_pending");
        tile.chipColor = QColor::fromRgba(0xFFEA580Cu);
    } else if (row.status == QLatin1String(PendingOrder::kConflict)) {
        tile.chipKey = QStringLiteral("orders.status_conflict");
        tile.chipColor = QColor::fromRgba(0xFFDC2626u);
    } else if (synced) {
        tile.chipKey = QStringLiteral("orders.status_synced");
        tile.chipColor = QColor::fromRgba(0xFF16A34Au);
    } else {
        // Any status other than the three above lands here, and the chip colour is left invalid on
        // purpose of the neutral look.
        tile.chipKey = QStringLiteral("orders.status_cancelled");
    }
    const bool saleOrder = row.isSaleOrder();
    tile.title = row.reference;
    // The answer to a sale order carries its name under another member than the answer to a sale.
    const QString serverName = resultText(row.result, saleOrder ? "sale_order_name" : "name");
    if (!serverName.isEmpty()) {
        tile.title += QStringLiteral(" — ") + serverName;
    }
    if (saleOrder) {
        tile.subtitle = texts.t(QStringLiteral("so.title")) + QStringLiteral(" · ");
    }
    // Isolated: in a right-to-left line the time would otherwise come before the date.
    tile.subtitle += Fmt::isolated(Fmt::dateTime(row.createdAt));
    if (row.offline) {
        tile.subtitle += QStringLiteral(" · ") + texts.t(QStringLiteral("orders.offline"));
    }
    // A synced row may still hold the code of an earlier failed attempt; the tile leaves it out.
    if (row.lastErrorCode && !row.lastErrorCode->isEmpty() && !synced) {
        // The cashier reads the error, not the code it is stored under.
        tile.subtitle += QStringLiteral(" · ") + errorText(*row.lastErrorCode, texts);
    }
    tile.amount = row.total;
    tile.retry = row.isUnsynced();
    tile.modify = synced && hasIntegerId(row.result) && !saleOrder;
    tile.correct = row.isUnsynced();
    tile.reprint = row.status != QLatin1String(PendingOrder::kCancelled) && receiptOf(row).has_value();
    return tile;
}

// The listed states are those with a translation key: "paid" looks up "orders.state_paid".
QString OrdersModel::stateText(const QString& state, const S& texts) {
    static const QStringList known = {QStringLiteral("draft"), QStringLiteral("paid"), QStringLiteral("done"),
                                      QStringLiteral("invoiced"), QStringLiteral("cancel")};
    return known.contains(state) ? texts.t(QStringLiteral("orders.state_") + state) : state;
}

QString OrdersModel::detailsHelpKey(const PendingOrder& row) {
    if (row.status == QLatin1String(PendingOrder::kConflict)) {
        return QStringLiteral("orders.conflict_help");
    }
    if (row.status == QLatin1String(PendingOrder::kSynced)) {
        return QStringLiteral("orders.synced_help");
    }
    if (row.status == QLatin1String(PendingOrder::kCancelled)) {
        return QStringLiteral("orders.cancelled_help");
    }
    // The help for every status not named above.
    return QStringLiteral("orders.pending_help");
}

OrdersModel::ServerTile OrdersModel::serverTile(const Json& order, const QDateTime& now, const S& texts) {
    ServerTile tile;
    tile.invoiced = JsonRead::flag(order, "is_invoiced");
    const auto text = [&order](const char* key) {
        const Json* value = JsonRead::member(order, key);
        // Odoo writes an empty field as false, so false reads as no text rather than as the word.
        if (value == nullptr || value->is_null() || *value == Json(false)) {
            return QString();
        }
        return value->is_string() ? QString::fromStdString(value->get<std::string>())
                                  : QString::fromStdString(value->dump());
    };
    tile.title = text("name") + QStringLiteral(" — ") + text("pos_reference");
    const Json* date = JsonRead::member(order, "date_order");
    // An order without a date, or with one that cannot be parsed, is shown with the time passed as
    // now.
    const std::optional<QDateTime> when = date != nullptr ? Fmt::parseOdoo(*date) : std::nullopt;
    QStringList parts;
    // Empty parts are dropped before joining, so an order without a customer reads "date · state"
    // with a single separator.
    for (const QString& part :
         {Fmt::isolated(Fmt::dateTime(when.value_or(now))), text("partner_name"), stateText(text("state"), texts)}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    tile.subtitle = parts.join(QStringLiteral(" · "));
    tile.amount = JsonRead::number(order, "amount_total");
    return tile;
}

// A synced row with an answer builds its receipt from that answer; other rows use the receipt
// stored with them, marked as a reprint. When the answer of a synced row throws, the stored
// receipt is not tried: the catch below ends in none.
std::optional<ReceiptData> OrdersModel::receiptOf(const PendingOrder& row) {
    try {
        if (row.status == QLatin1String(PendingOrder::kSynced) && row.result) {
            const QString kind =
                row.isSaleOrder() ? OrderService::saleOrderKind(*row.result) : QString::fromLatin1(ReceiptData::kSale);
            return ReceiptData::fromServer(*row.result, kind, true);
        }
        if (row.receipt) {
            ReceiptData receipt = ReceiptData::fromJson(*row.receipt);
            receipt.reprint = true;
            return receipt;
        }
    } catch (const std::exception&) {
        // A stored answer that cannot make a receipt: the row offers no reprint.
    }
    return std::nullopt;
}

// Codes with the prefix get keys of their own: "CORVEL:closed" becomes "err.api.closed", while
// "timeout" becomes "err.timeout".
QString OrdersModel::errorKey(const QString& code) {
    const QString prefix = QStringLiteral("CORVEL:");
    return code.startsWith(prefix) ? QStringLiteral("err.api.") + code.mid(prefix.size())
                                   : QStringLiteral("err.") + code;
}

QString OrdersModel::errorText(const QString& code, const S& texts) {
    const QString key = errorKey(code);
    // A text equal to its key is taken to mean that the key has no translation.
    const QString text = texts.t(key);
    // A code without a text of its own still names itself, after the words every cashier can read.
    return text != key ? text : texts.t(QStringLiteral("err.generic")) + QStringLiteral(" (") + code + QLatin1Char(')');
}

QString OrdersModel::detailsJson(const PendingOrder& row) {
    Json details = Json::object();
    details["uuid"] = row.uuid.toStdString();
    details["reference"] = row.reference.toStdString();
    details["status"] = row.status.toStdString();
    details["created_at"] = StoreTime::format(row.createdAt);
    details["attempts"] = row.attempts;
    // An absent error is written as null, so the export has the same members for each row.
    details["last_error_code"] = row.lastErrorCode ? Json(row.lastErrorCode->toStdString()) : Json(nullptr);
    details["last_error"] = row.lastError ? Json(row.lastError->toStdString()) : Json(nullptr);
    details["payload"] = row.payload;
    return QString::fromStdString(details.dump(2));
}

}  // namespace corvel
