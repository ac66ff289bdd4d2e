#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "core/app_exception.h"
#include "support/run_task.h"

namespace corvel::test {

// Runs the task to its end and gives the text of the error it ended with, or none. A task that fails inside a
// nested QCoro::waitFor never ends the wait, so the error is caught inside the coroutine.
inline std::optional<QString> runForError(QCoro::Task<void>&& task) {
    auto guarded = [](QCoro::Task<void> inner) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(inner);
        } catch (...) {
            co_return errorText(std::current_exception());
        }
        co_return std::nullopt;
    };
    return runTask(guarded(std::move(task)));
}

}  // namespace corvel::test
