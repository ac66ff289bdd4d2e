#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>

namespace corvel {

// Settled once; the signal is sent from the event loop, never from inside the code that settles it, so a waiting
// coroutine never resumes in the middle of the settler's own work. settleNow is the one exception, for a close.
class OneShotSignal : public QObject {
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    // True the first time only.
    bool settle() {
        if (m_settled) {
            return false;
        }
        m_settled = true;
        QTimer::singleShot(0, this, [this] { emit settled(); });
        return true;
    }
    // Settles and sends the signal inside this call: a close that must end every wait before the objects the
    // waiting coroutines resume into go, with no event loop left to run, uses it. True the first time only.
    bool settleNow() {
        if (m_settled) {
            return false;
        }
        m_settled = true;
        emit settled();
        return true;
    }

    // True when the signal was settled within the limit. The wait ends early when `cancel` settles, inside its
    // settleNow when it settles that way. Both are shared: the waiting frame keeps them alive, whatever becomes
    // of the object that made them.
    // Waits with no limit for the signal to be sent, resumed directly by it: a close that settles it with
    // settleNow resumes the waiting coroutine before it returns. Ends at once when it has settled already.
    static QCoro::Task<void> settledAt(QPointer<OneShotSignal> signal);
    static QCoro::Task<bool> settledWithin(std::shared_ptr<OneShotSignal> signal, std::chrono::milliseconds limit,
                                           std::shared_ptr<OneShotSignal> cancel = nullptr);

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

}  // namespace corvel
