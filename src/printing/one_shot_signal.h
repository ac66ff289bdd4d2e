#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QTimer>
#include <chrono>

namespace corvel {

// Settled once; the signal is sent from the event loop, never from inside the code that settles it, so a waiting
// coroutine never resumes in the middle of the settler's own work.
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

    // True when the signal was settled within the limit. Its own timer, not a time-out of the awaited signal, so
    // the waiting coroutine never resumes inside a timer that its own frame owns.
    static QCoro::Task<bool> settledWithin(OneShotSignal& signal, std::chrono::milliseconds limit);

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

}  // namespace corvel
