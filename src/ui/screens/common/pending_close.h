#pragma once

#include <QString>

namespace corvel {

class S;

// The window's close put off after the cashier chose to wait for the documents of the print queue. It happens
// once nothing waits for a printer and no sale is under way, never over a sale; meanwhile the window says what it
// waits for, and the cashier can call it off.
class PendingClose {
public:
    enum class Wait { nothing, prints, sale };
    // The till as it is now.
    struct Till {
        int printsWaiting = 0;
        bool saleInProgress = false;
    };

    void start() { m_pending = true; }
    void cancel() { m_pending = false; }
    bool pending() const { return m_pending; }

    // What the close still waits for: the prints first, then the sale; nothing when it may happen now or when no
    // close is pending.
    Wait waitingFor(const Till& till) const;
    // True when the close is pending and nothing is left to wait for; the close is then no longer pending.
    bool closeNow(const Till& till);
    // The window's notice while the close waits; empty otherwise.
    QString notice(const Till& till, const S& texts) const;

private:
    bool m_pending = false;
};

}  // namespace corvel
