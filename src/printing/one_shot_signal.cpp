#include "printing/one_shot_signal.h"

#include <qcoro/qcorosignal.h>

namespace corvel {

QCoro::Task<bool> OneShotSignal::settledWithin(OneShotSignal& signal, std::chrono::milliseconds limit) {
    if (signal.isSettled()) {
        co_return true;
    }
    OneShotSignal either;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &either, [&either] { either.settle(); });
    connect(&signal, &OneShotSignal::settled, &either, [&either] { either.settle(); });
    deadline.start(limit);
    co_await qCoro(&either, &OneShotSignal::settled);
    co_return signal.isSettled();
}

}  // namespace corvel
