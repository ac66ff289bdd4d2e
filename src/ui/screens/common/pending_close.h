#pragma once

#include <QString>

namespace corvel {

class S;

// The window's close put off after the cashier chose to wait for the documents of the print queue. It happens
// once nothing waits for a printer and no sale is under way, never over a sale; meanwhile the window says what it
// waits for, and the cashier can call it off.
//
// After a card payment was cancelled at the terminal for the close, the sale is not waited for: its cart, saved,
// comes back at the next start. Only a sale that can no longer be dropped (a card approved meanwhile, a sale whose
// documents are on their way) is.
class PendingClose {
public:
    enum class Wait { nothing, prints, terminal, sale };
    // What the close waits for besides the prints and the terminal: the end of the sale under way, or only of a
    // sale that can no longer be dropped.
    enum class After { sale, terminal };
    // The till as it is now.
    struct Till {
        int printsWaiting = 0;
        bool saleInProgress = false;
        // A card payment waits for the terminal's answer.
        bool terminalWaiting = false;
        // A card approved for the sale, or a sale whose documents are on their way.
        bool saleCommitted = false;
    };

    void start(After after = After::sale) {
        m_pending = true;
        m_after = after;
    }
    void cancel() { m_pending = false; }
    bool pending() const { return m_pending; }
    After after() const { return m_after; }

    // What the close still waits for: the prints first, then the terminal, then the sale; nothing when it may
    // happen now or when no close is pending.
    Wait waitingFor(const Till& till) const;
    // True when the close is pending and nothing is left to wait for; the close is then no longer pending.
    bool closeNow(const Till& till);
    // The window's notice while the close waits; empty otherwise.
    QString notice(const Till& till, const S& texts) const;

private:
    bool m_pending = false;
    After m_after = After::sale;
};

}  // namespace corvel
