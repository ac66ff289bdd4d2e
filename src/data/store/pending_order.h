#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/json.h"
#include "data/store/sql_row.h"
#include "data/store/sql_value.h"

namespace corvel {

// One journaled sale or sale order: a row of the orders table, held in memory as a plain mutable record.
struct PendingOrder {
    static constexpr const char* kPending = "pending";
    static constexpr const char* kSynced = "synced";
    static constexpr const char* kConflict = "conflict";
    static constexpr const char* kCancelled = "cancelled";

    QString uuid;
    int64_t configId = 0;
    int64_t sessionId = 0;
    QDateTime createdAt;
    Json payload = Json::object();
    QString status = QString::fromLatin1(kPending);
    double total = 0.0;
    QString reference;
    bool offline = false;
    int64_t attempts = 0;
    std::optional<QString> lastErrorCode;
    std::optional<QString> lastError;
    std::optional<Json> result;
    // When the server settled the row (synced) or the till gave it up (cancelled).
    std::optional<QDateTime> syncedAt;
    // An unsynced row's latest send that may still be running on the server (its answer lost, late or cut): when
    // it started. Until the server's longest request time has passed since, "not there" is not "never".
    std::optional<QDateTime> sentAt;
    std::optional<Json> receipt;

    // The columns in the order toRow writes them.
    static const char* columnList();
    // The values of columnList, ready to bind: maps as JSON text (none stays NULL), times as stored UTC stamps.
    SqlArgs toRow() const;
    // Reads a row of every column; raises FormatError or JsonTypeError on a payload that is not a JSON object, a
    // time that cannot be read or a status that is none of the four above.
    static PendingOrder fromRow(const SqlRow& row);

    static bool isKnownStatus(const QString& status);
    bool isUnsynced() const;
    bool isSaleOrder() const;
};

}  // namespace corvel
