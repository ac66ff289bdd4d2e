#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"
#include "domain/pos/payment_line.h"
#include "l10n/s.h"

namespace corvel {

class Clock;
class Logger;

// The companion module's card-terminal calls for one method, and the sale's receipt reference.
struct TerminalPort {
    // Online with a module client.
    bool connected = false;
    std::function<QCoro::Task<QString>()> reference;
    std::function<QCoro::Task<Json>(double amount, QString reference)> start;
    std::function<QCoro::Task<Json>(QString reference)> status;
    std::function<QCoro::Task<Json>(QString reference)> cancel;
    // A start under this reference is still on its way: the terminal may receive it yet.
    std::function<bool(const QString& reference)> startPending;
};

struct TerminalTimings {
    int pollMs = 2000;
    int64_t windowMicros = 300'000'000;  // how long to poll after the terminal was asked
    int approvedCloseMs = 1200;
    int cancelCheckMs = 3000;
};

// What a cancel at the terminal made of a payment sent to it: cancelled (or ended without money), approved before
// the cancel arrived, not confirmed (no answer, or still open), or not asked (no connection).
struct TerminalCancel {
    enum class Result { cancelled, approved, unconfirmed, offline };
    PaymentLine line;
    Result result = Result::offline;
};

// Asks the terminal to cancel the line's payment under its own reference and waits for the status that tells how
// it ended. The line comes back as the terminal left it; one the terminal never received ends as cancelled.
QCoro::Task<TerminalCancel> cancelAtTerminal(TerminalPort port, PaymentLine line,
                                             TerminalTimings timings = TerminalTimings());

// One card payment on the terminal, without widgets: ask the module to start it under the sale's reference, poll
// its status, cancel, give up or check again, and write the outcome on the line. The reference is kept on the
// line, so a later attempt for the same line first asks what became of the earlier one and never charges twice; a
// payment sent and not answered yet is waited for, never sent again.
class TerminalFlow : public QObject {
    Q_OBJECT
public:
    // cancelled: the payment was cancelled (by the cashier or on the terminal), told apart from a refusal.
    enum class Phase { sending, waiting, cancelling, approved, refused, cancelled, noAnswer, error };

    TerminalFlow(PaymentLine line, TerminalPort port, S texts, const Clock& clock, Logger& logger,
                 TerminalTimings timings = TerminalTimings(), QObject* parent = nullptr);
    ~TerminalFlow() override;

    void begin();
    void cancel();
    void giveUp() { close(false); }
    void checkAgain();

    Phase phase() const { return m_phase; }
    bool active() const { return m_phase <= Phase::cancelling; }
    const QString& detail() const { return m_detail; }
    const PaymentLine& line() const { return m_line; }
    int networkFailures() const { return m_networkFailures; }
    int64_t elapsedSeconds() const;
    bool isClosed() const { return m_closed; }

signals:
    void changed();
    // Once: true only when the terminal approved the payment.
    void finished(bool approved);

private:
    QCoro::Task<void> run();
    QCoro::Task<void> poll();
    QCoro::Task<void> runCancel();
    // Whether the payment reached an end. Before the start only an approval is one: an earlier attempt refused or
    // cancelled under the same reference does not stop a new one.
    QCoro::Task<bool> checkStatus(bool beforeStart = false);
    bool neverReceived(const Json& answer) const;
    void schedule();
    void fail(Phase phase, const QString& text);
    void setPhase(Phase phase);
    void close(bool approved);

    PaymentLine m_line;
    TerminalPort m_port;
    S m_texts;
    const Clock& m_clock;
    Logger& m_logger;
    TerminalTimings m_timings;
    Phase m_phase = Phase::sending;
    QString m_detail;
    QTimer m_poll;
    QTimer m_closeTimer;
    int64_t m_startMicros = 0;
    int m_networkFailures = 0;
    bool m_closed = false;
    bool m_startAnswered = false;  // this flow's start was answered: the terminal has the payment
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace corvel
