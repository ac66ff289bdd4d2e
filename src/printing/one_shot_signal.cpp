#include "printing/one_shot_signal.h"

#include <coroutine>
#include <utility>

namespace corvel {

namespace {

// The one resumption of a waiting coroutine: its first cause resumes it, the later ones find nothing to do. The
// causes hold it weakly and keep it while they resume: the resumed frame may end and drop it, and the deadline
// then goes only once its timeout handler has returned (Qt allows a sender to go inside its own signal).
struct Wake {
    std::coroutine_handle<> waiting;
    QTimer deadline;
    QMetaObject::Connection onSettled;
    QMetaObject::Connection onCancel;

    void resume() {
        const std::coroutine_handle<> handle = std::exchange(waiting, nullptr);
        if (!handle) {
            return;
        }
        deadline.stop();
        QObject::disconnect(onSettled);
        QObject::disconnect(onCancel);
        handle.resume();
    }
};

// Suspends the coroutine until its wake resumes it, directly: a wake from a close resumes it before the close
// returns, where a queued signal would wait for an event loop that may never run again.
struct Suspend {
    std::shared_ptr<Wake> wake;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wake->waiting = handle; }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<void> OneShotSignal::settledAt(QPointer<OneShotSignal> signal) {
    if (!signal || signal->isSettled()) {
        co_return;
    }
    auto wake = std::make_shared<Wake>();
    const std::weak_ptr<Wake> weak = wake;
    wake->onSettled = connect(signal.data(), &OneShotSignal::settled, [weak] {
        if (const std::shared_ptr<Wake> keep = weak.lock()) {
            keep->resume();
        }
    });
    // Named: GCC 12 mishandles brace-initialised temporaries inside a co_await.
    Suspend suspended{wake};
    co_await suspended;
}

QCoro::Task<bool> OneShotSignal::settledWithin(std::shared_ptr<OneShotSignal> signal, std::chrono::milliseconds limit,
                                               std::shared_ptr<OneShotSignal> cancel) {
    if (signal->isSettled() || (cancel && cancel->isSettled())) {
        co_return signal->isSettled();
    }
    auto wake = std::make_shared<Wake>();
    const std::weak_ptr<Wake> weak = wake;
    const auto resume = [weak] {
        if (const std::shared_ptr<Wake> keep = weak.lock()) {
            keep->resume();
        }
    };
    wake->onSettled = connect(signal.get(), &OneShotSignal::settled, resume);
    if (cancel) {
        wake->onCancel = connect(cancel.get(), &OneShotSignal::settled, resume);
    }
    wake->deadline.setSingleShot(true);
    connect(&wake->deadline, &QTimer::timeout, resume);
    wake->deadline.start(limit);
    // Named: GCC 12 mishandles brace-initialised temporaries inside a co_await.
    Suspend suspended{wake};
    co_await suspended;
    co_return signal->isSettled();
}

}  // namespace corvel
