#pragma once

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/json.h"
#include "core/logger.h"
#include "data/orders/server_act.h"
#include "data/rpc/corvel_api.h"
#include "data/store/sqlite_store.h"

namespace corvel {

// A cash move into or out of the drawer, as the cashier typed it.
struct CashMoveRequest {
    int64_t configId = 0;
    int64_t sessionId = 0;
    // "in" or "out".
    QString type;
    double amount = 0;
    QString reason;
    std::optional<int64_t> employeeId;
};

struct CashMoveOutcome {
    ServerAct act;
    // The move's own uuid, by which the server knows it.
    QString uuid;
    // The move the outcome is of (for an earlier move in doubt, that one's, not the one just asked).
    CashMoveRequest request;
    // The outcome is that of an earlier move still in doubt, settled first: nothing new was sent.
    bool earlier = false;
    // Maybe, because the server does not hold it yet while its send may still land there: from this time on, an
    // absent move was not made.
    std::optional<QDateTime> conclusiveFrom;
};

// The cash moves of a point of sale. Each goes to the server under a uuid of its own, kept on this workstation from
// before it is sent until the server's word settles it: an answer naming that uuid says it is done, a refusal in the
// module's words that it is not; anything else (an answer that cannot be read, a cut connection, a time-out) leaves
// it "maybe done", and the server is asked for that uuid (cash_move_status). While a move is in doubt no other move
// of the point of sale goes: a cashier told "maybe" and typing it again would count it twice in the drawer.
//
// Lives as long as the services; its coroutines touch nothing of it after a wait but the store, logger and clock it
// was given, which outlive it.
class CashMoveService {
public:
    // How long a move's call may still be running on the server after it was sent (its time-out, and Odoo's own
    // limit on a request): an absent answer about it proves nothing before.
    static constexpr int64_t kMayRunMs = 180'000;

    CashMoveService(SqliteStore& store, Logger& logger, const Clock& clock);

    // Sends the move. A move of the point of sale still in doubt is settled first: done or still in doubt, that is
    // the outcome (earlier) and nothing new is sent; known not done, the new one goes.
    QCoro::Task<CashMoveOutcome> move(std::shared_ptr<CorvelApi> api, CashMoveRequest request);
    // Asks the server about the move of the point of sale left in doubt, if any.
    QCoro::Task<std::optional<CashMoveOutcome>> settle(std::shared_ptr<CorvelApi> api, int64_t configId);
    // The move of the point of sale left in doubt, as kept (nothing asked).
    QCoro::Task<std::optional<CashMoveRequest>> inDoubt(int64_t configId);

    static QString markKey(int64_t configId);

private:
    static QCoro::Task<CashMoveOutcome> settleMark(SqliteStore& store, Logger& logger, QDateTime now,
                                                   std::shared_ptr<CorvelApi> api, QString key, Json mark);

    SqliteStore& m_store;
    Logger& m_logger;
    const Clock& m_clock;
    // One move sent or asked about at a time; shared with the coroutines, which may outlive the service.
    std::shared_ptr<bool> m_busy = std::make_shared<bool>(false);
};

}  // namespace corvel
