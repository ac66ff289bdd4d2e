#pragma once

#include <qcoro/qcorotask.h>

#include <utility>

namespace corvel::test {

// Runs a coroutine to completion on a local event loop and returns its result (or rethrows its error).
template <typename T>
T runTask(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

}  // namespace corvel::test
