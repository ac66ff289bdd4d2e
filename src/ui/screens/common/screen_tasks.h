#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace corvel {

class AppContext;

// Starts work from a screen without waiting for it (a controller operation the screen does not follow up); an
// error that escapes is logged as "Unhandled error".
void startScreenTask(AppContext& context, QCoro::Task<void> task, const QString& label);

// The task without its result.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

}  // namespace corvel
