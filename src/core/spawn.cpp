#include "core/spawn.h"

#include "core/app_exception.h"

namespace corvel {

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, QString label, Logger* logger) {
    try {
        co_await std::move(task);
    } catch (...) {
        logger->error(QStringLiteral("Unhandled error"),
                      label + QStringLiteral(": ") + errorText(std::current_exception()));
    }
}

}  // namespace

void spawn(QCoro::Task<void> task, const QString& label, Logger& logger) {
    // The returned task is dropped on purpose: QCoro keeps the frame alive until the coroutine finishes.
    guarded(std::move(task), label, &logger);
}

}  // namespace corvel
