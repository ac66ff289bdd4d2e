#include "printing/one_shot_signal.h"

#include <coroutine>
#include <utility>

namespace corvel {

namespace {

// The suspended coroutine of one wait, resumed once by whichever of its causes comes first.
class Wake {
public:
    // What the coroutine awaits. It only points back here: GCC 12 may await a copy of the awaiter it is given.
    class Suspension {
    public:
        explicit Suspension(Wake* wake) : m_wake(wake) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) const noexcept { m_wake->m_waiting = waiting; }
        void await_resume() const noexcept {}

    private:
        Wake* m_wake;
    };

    Suspension suspension() { return Suspension(this); }

    // The resumed coroutine may free this object: nothing here touches it after the resumption.
    void operator()() {
        if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {})) {
            waiting.resume();
        }
    }

private:
    std::coroutine_handle<> m_waiting;
};

}  // namespace

QCoro::Task<bool> OneShotSignal::settledWithin(OneShotSignal& signal, std::chrono::milliseconds limit,
                                               const QObject& owner) {
    if (signal.isSettled()) {
        co_return true;
    }
    Wake wake;
    // The context of every connection and posted call below: they all end with this frame, so a second cause
    // never reaches a wait that is over.
    QObject scope;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The deadline and the signal resume the wait from a call of its own on the event loop, never from inside a
    // timer or a signal that the finishing frame frees.
    const auto later = [&scope, &wake] {
        QMetaObject::invokeMethod(
            &scope, [&wake] { wake(); }, Qt::QueuedConnection);
    };
    connect(&deadline, &QTimer::timeout, &scope, later);
    connect(&signal, &OneShotSignal::settled, &scope, later);
    // The owner's end resumes it at once: at the program's exit no event loop runs after it, and a wait left
    // suspended would never end.
    connect(&owner, &QObject::destroyed, &scope, [&wake] { wake(); });
    deadline.start(limit);
    co_await wake.suspension();
    co_return signal.isSettled();
}

}  // namespace corvel
