#include "ui/screens/payment/terminal_flow.h"

#include <qcoro/qcorotimer.h>

#include "core/app_exception.h"
#include "core/clock.h"
#include "core/spawn.h"
#include "domain/pos/terminal_status.h"

namespace corvel {

namespace {

QString textOf(const Json& answer, const char* key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool isTrue(const Json& answer, const char* key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

QCoro::Task<TerminalCancel> cancelAtTerminal(TerminalPort port, PaymentLine line, TerminalTimings timings) {
    TerminalCancel outcome{line};
    if (!port.connected || !port.cancel || !port.status || !line.terminalRef) {
        co_return outcome;
    }
    const QString reference = *line.terminalRef;
    try {
        co_await port.cancel(reference);
    } catch (const AppException&) {
        // The status asked below decides: a cancel may have reached the terminal without its answer coming back.
    }
    outcome.result = TerminalCancel::Result::unconfirmed;
    // A terminal may take a moment to end the payment it was asked to cancel: asked once more after a pause.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(timings.cancelCheckMs));
        }
        Json answer;
        try {
            answer = co_await port.status(reference);
        } catch (const AppException&) {
            continue;
        }
        if (terminalNeverReceived(answer) && !(port.startPending && port.startPending(reference))) {
            // Never received, never approved: nothing was taken under this reference.
            outcome.line.terminalSent = false;
            outcome.line.terminalEnd = PaymentLine::TerminalEnd::cancelled;
            outcome.result = TerminalCancel::Result::cancelled;
            break;
        }
        if (!answer.is_object() || !isTrue(answer, "done")) {
            continue;
        }
        outcome.line.terminalSent = false;
        if (isTrue(answer, "approved")) {
            outcome.line.approved = true;
            outcome.line.terminalEnd = PaymentLine::TerminalEnd::none;
            outcome.line.transactionId = textOf(answer, "transaction_id");
            outcome.line.cardType = textOf(answer, "card_type");
            outcome.result = TerminalCancel::Result::approved;
        } else {
            outcome.line.terminalEnd =
                isTrue(answer, "cancelled") ? PaymentLine::TerminalEnd::cancelled : PaymentLine::TerminalEnd::refused;
            outcome.result = TerminalCancel::Result::cancelled;
        }
        break;
    }
    co_return outcome;
}

TerminalFlow::TerminalFlow(PaymentLine line, TerminalPort port, S texts, const Clock& clock, Logger& logger,
                           TerminalTimings timings, QObject* parent)
    : QObject(parent),
      m_line(std::move(line)),
      m_port(std::move(port)),
      m_texts(std::move(texts)),
      m_clock(clock),
      m_logger(logger),
      m_timings(timings) {
    m_startMicros = m_clock.monotonicMicros();
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, [this] { spawn(poll(), QStringLiteral("terminalPoll"), m_logger); });
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { close(true); });
}

TerminalFlow::~TerminalFlow() {
    *m_alive = false;
    m_poll.stop();
    m_closeTimer.stop();
}

int64_t TerminalFlow::elapsedSeconds() const {
    return (m_clock.monotonicMicros() - m_startMicros) / 1'000'000;
}

void TerminalFlow::begin() {
    spawn(run(), QStringLiteral("terminalStart"), m_logger);
}

void TerminalFlow::setPhase(Phase phase) {
    m_phase = phase;
    emit changed();
}

void TerminalFlow::fail(Phase phase, const QString& text) {
    m_poll.stop();
    m_detail = text;
    setPhase(phase);
}

void TerminalFlow::close(bool approved) {
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_poll.stop();
    m_closeTimer.stop();
    emit finished(approved);
}

QCoro::Task<void> TerminalFlow::run() {
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_port.connected) {
        fail(Phase::error, m_texts.t(QStringLiteral("terminal.offline")));
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (!m_line.terminalRef) {
            const QString reference = co_await m_port.reference();
            if (!*alive) {
                co_return;
            }
            m_line.terminalRef = reference;
            emit changed();
        }
        // A payment already made under this reference (an earlier attempt) is taken as it is; one refused or
        // cancelled before is tried again under the same reference. One sent and not answered yet shows its end
        // as the terminal gives it, whatever it is.
        const bool ended = co_await checkStatus(!m_line.terminalSent);
        if (!*alive || ended || m_closed) {
            co_return;
        }
        if (m_line.terminalSent) {
            // Sent before (this screen, or a program that ended meanwhile) and not answered yet: the terminal may
            // still take it, so it is waited for, never sent a second time.
            m_startMicros = m_clock.monotonicMicros();
            setPhase(Phase::waiting);
            schedule();
            co_return;
        }
        const QString reference = *m_line.terminalRef;
        m_line.terminalSent = true;
        m_line.terminalEnd = PaymentLine::TerminalEnd::none;
        emit changed();
        try {
            co_await m_port.start(m_line.amount, reference);
        } catch (const AppException& error) {
            // An answer of the server refusing the start: the terminal was not asked. Without an answer it may
            // have been.
            if (*alive && !error.retryable()) {
                m_line.terminalSent = false;
            }
            throw;
        }
        if (!*alive || m_closed) {
            co_return;
        }
        m_startAnswered = true;
        m_startMicros = m_clock.monotonicMicros();
        setPhase(Phase::waiting);
        schedule();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && *alive) {
        fail(Phase::error, m_texts.error(failure));
    }
}

void TerminalFlow::schedule() {
    m_poll.stop();
    if (!m_closed) {
        m_poll.start(m_timings.pollMs);
    }
}

QCoro::Task<void> TerminalFlow::poll() {
    const std::shared_ptr<bool> alive = m_alive;
    const bool ended = co_await checkStatus();
    if (!*alive || ended || m_closed || m_phase != Phase::waiting) {
        co_return;
    }
    if (m_clock.monotonicMicros() - m_startMicros <= m_timings.windowMicros) {
        schedule();
    } else {
        m_poll.stop();
        setPhase(Phase::noAnswer);
    }
}

QCoro::Task<bool> TerminalFlow::checkStatus(bool beforeStart) {
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_port.status || !m_line.terminalRef) {
        co_return false;
    }
    const QString reference = *m_line.terminalRef;
    Json answer;
    try {
        answer = co_await m_port.status(reference);
    } catch (const AppException& error) {
        if (!*alive || m_closed) {
            co_return false;
        }
        if (error.retryable()) {
            ++m_networkFailures;
            emit changed();
            co_return false;
        }
        fail(Phase::error, m_texts.error(error));
        co_return true;
    }
    if (!*alive || m_closed) {
        co_return false;
    }
    if (m_networkFailures != 0) {
        m_networkFailures = 0;
        emit changed();
    }
    if (neverReceived(answer)) {
        // The start sent before never reached the terminal (cut on its way, or the server was down): it can never
        // be approved, so the line is free to be sent again, removed or paid otherwise.
        m_line.terminalSent = false;
        m_line.terminalEnd = PaymentLine::TerminalEnd::cancelled;
        m_logger.warning(QStringLiteral("Card payment ") + reference +
                         QStringLiteral(": the terminal never received it, nothing was taken"));
        fail(Phase::cancelled, m_texts.t(QStringLiteral("terminal.not_received")));
        co_return true;
    }
    if (!answer.is_object() || !isTrue(answer, "done")) {
        co_return false;
    }
    if (!isTrue(answer, "approved")) {
        // Ended without money: nothing is left to wait for under this reference.
        m_line.terminalSent = false;
        m_line.terminalEnd =
            isTrue(answer, "cancelled") ? PaymentLine::TerminalEnd::cancelled : PaymentLine::TerminalEnd::refused;
    }
    if (beforeStart && !isTrue(answer, "approved")) {
        emit changed();
        co_return false;
    }
    if (isTrue(answer, "approved")) {
        m_line.terminalSent = false;
        m_line.terminalEnd = PaymentLine::TerminalEnd::none;
        m_line.approved = true;
        m_line.transactionId = textOf(answer, "transaction_id");
        m_line.cardType = textOf(answer, "card_type");
        QStringList details;
        for (const QString& part : {*m_line.cardType, textOf(answer, "authorisation_code")}) {
            if (!part.isEmpty()) {
                details << part;
            }
        }
        m_poll.stop();
        m_detail = details.join(QStringLiteral(" · "));
        setPhase(Phase::approved);
        m_closeTimer.start(m_timings.approvedCloseMs);
    } else if (isTrue(answer, "cancelled")) {
        fail(Phase::cancelled, m_texts.t(QStringLiteral("terminal.cancelled")));
    } else {
        fail(Phase::refused,
             m_texts.t(QStringLiteral("terminal.refused"), {{QStringLiteral("status"), textOf(answer, "status")}}));
    }
    co_return true;
}

bool TerminalFlow::neverReceived(const Json& answer) const {
    // Only a start that is over and was not answered here: one on its way may reach the terminal yet, and one
    // answered was received.
    return m_line.terminalSent && !m_startAnswered && m_line.terminalRef &&
           !(m_port.startPending && m_port.startPending(*m_line.terminalRef)) && terminalNeverReceived(answer);
}

void TerminalFlow::cancel() {
    if (!m_line.terminalRef || !m_port.cancel) {
        close(false);
        return;
    }
    spawn(runCancel(), QStringLiteral("terminalCancel"), m_logger);
}

QCoro::Task<void> TerminalFlow::runCancel() {
    const std::shared_ptr<bool> alive = m_alive;
    m_poll.stop();
    setPhase(Phase::cancelling);
    const QString reference = *m_line.terminalRef;
    try {
        co_await m_port.cancel(reference);
    } catch (...) {
        // The status checked below decides.
    }
    if (!*alive || m_closed) {
        co_return;
    }
    const std::chrono::milliseconds wait(m_timings.cancelCheckMs);
    co_await QCoro::sleepFor(wait);
    if (!*alive || m_closed) {
        co_return;
    }
    const bool ended = co_await checkStatus();
    if (*alive && !ended) {
        close(false);
    }
}

void TerminalFlow::checkAgain() {
    m_startMicros = m_clock.monotonicMicros();
    setPhase(Phase::waiting);
    schedule();
}

}  // namespace corvel
