#pragma once

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "core/logger.h"
#include "data/orders/server_act.h"
#include "data/rpc/corvel_api.h"
#include "data/store/sqlite_store.h"

namespace corvel {

// A refund of a recorded sale, as the cashier asked for it.
struct RefundRequest {
    int64_t configId = 0;
    // The sale refunded.
    int64_t orderId = 0;
    QString orderName;
    std::optional<int64_t> employeeId;
    int64_t paymentMethodId = 0;
    QString terminal;
    // None: the whole sale.
    std::optional<CorvelApi::RefundLines> lines;
    // What the refund is for, kept with it so that one settled later (after a restart) still ends as asked; read
    // only by the screen that asks.
    Json purpose = Json::object();
};

struct RefundOutcome {
    ServerAct act;
    // The refund's own uuid, by which the server knows it.
    QString uuid;
    int64_t orderId = 0;
    QString orderName;
    Json purpose = Json::object();
    // The outcome is that of an earlier refund of the same sale, settled first: nothing new was asked.
    bool earlier = false;
};

// The refunds of recorded sales. Each goes to the server under a uuid of its own, kept on this workstation from
// before it is sent until the server's word settles it: an answer naming that uuid says it is done, a refusal in
// the module's words that it is not; anything else (an answer that cannot be read, a cut connection, a time-out)
// leaves it "maybe done", and the server is asked for that uuid, now and until it says. While a refund of a sale is
// in doubt, no other refund of that sale is asked: a cashier told "maybe" and refunding again would pay twice.
//
// Lives as long as the services; its coroutines touch nothing of it after a wait but the store, logger and clock it
// was given, which outlive it.
class RefundService {
public:
    // How long a refund's call may still be running on the server after it was sent (its time-out, and Odoo's own
    // limit on a request): an absent answer about it proves nothing before.
    static constexpr int64_t kMayRunMs = 180'000;

    RefundService(SqliteStore& store, Logger& logger, const Clock& clock);

    // Asks the server for the refund. An earlier refund of the same sale still in doubt is settled first: done or
    // still in doubt, that is the outcome (earlier) and nothing new is asked; known not done, the new one goes.
    QCoro::Task<RefundOutcome> refund(std::shared_ptr<CorvelApi> api, RefundRequest request);
    // Asks the server about every refund of the point of sale left in doubt; the outcomes, settled or not.
    QCoro::Task<std::vector<RefundOutcome>> settle(std::shared_ptr<CorvelApi> api, int64_t configId);

    static QString markKey(int64_t configId, int64_t orderId);

private:
    class Held;
    QCoro::Task<Held> hold(QString key);
    // Asks the server about the refund a mark keeps; removes the mark once the server's word settles it.
    static QCoro::Task<RefundOutcome> settleMark(SqliteStore& store, Logger& logger, QDateTime now,
                                                 std::shared_ptr<CorvelApi> api, QString key, Json mark);

    SqliteStore& m_store;
    Logger& m_logger;
    const Clock& m_clock;
    // Sales with a refund being asked or settled; shared with the guards, which may outlive the service.
    std::shared_ptr<QSet<QString>> m_busy = std::make_shared<QSet<QString>>();
};

}  // namespace corvel
