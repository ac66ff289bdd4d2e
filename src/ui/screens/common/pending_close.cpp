/*
 * Works out from the state of the till what a postponed close still waits for, and releases the
 * close once nothing is left.
 */
#include "ui/screens/common/pending_close.h"

#include "l10n/s.h"

namespace corvel {

PendingClose::Wait PendingClose::waitingFor(const Till& till) const {
    if (!m_pending) {
        return Wait::nothing;
    }
    if (till.printsWaiting > 0) {
        return Wait::prints;
    }
    if (till.terminalWaiting) {
        return Wait::terminal;
    }
    // With After::terminal a sale in progress that is not committed gives Wait::nothing; with
    // After::sale the same till gives Wait::sale.
    const bool sale = m_after == After::sale ? till.saleInProgress || till.saleCommitted : till.saleCommitted;
    return sale ? Wait::sale : Wait::nothing;
}

bool PendingClose::closeNow(const Till& till) {
    if (!m_pending || waitingFor(till) != Wait::nothing) {
        return false;
    }
    // Cleared before answering, so each start() yields true at most once.
    m_pending = false;
    return true;
}

QString PendingClose::notice(const Till& till, const S& texts) const {
    switch (waitingFor(till)) {
        case Wait::prints:
            return texts.t(QStringLiteral("print.close_pending_prints"),
                           {{QStringLiteral("count"), qlonglong(till.printsWaiting)}});
        case Wait::terminal:
            return texts.t(QStringLiteral("print.close_pending_terminal"));
        case Wait::sale:
            return texts.t(QStringLiteral("print.close_pending_sale"));
        case Wait::nothing:
            break;
    }
    return {};
}

}  // namespace corvel
