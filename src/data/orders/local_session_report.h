#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <vector>

#include "core/json.h"
#include "data/models/pos_bootstrap.h"
#include "data/models/session_info.h"
#include "data/store/pending_order.h"

namespace corvel {

// The provisional X report of the open session, computed from this workstation's journal when the server cannot
// be reached. The map has the keys of the server's session report, so the same layout prints either; it is marked
// offline, counts only this workstation's sales, and knows no cash moves and no counted cash. A row whose receipt
// cannot be read is left out; the report itself never fails on the journal.
Json buildLocalSessionReport(const PosBootstrap& bootstrap, bool details, const QList<PendingOrder>& orders,
                             const SessionInfo& session, const QString& cashierName, const QDateTime& nowUtc);

}  // namespace corvel
