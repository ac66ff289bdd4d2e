#include "core/spawn.h"

#include "core/app_exception.h"

#include <cstdio>

namespace corvel {

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, QString label, Logger* logger) {
    const AliveToken::Watch alive = logger->alive();
    try {
        co_await std::move(task);
    } catch (...) {
        const QString error = label + QStringLiteral(": ") + errorText(std::current_exception());
        if (alive) {
            logger->error(QStringLiteral("Unhandled error"), error);
        } else {
            // The start that owned the log has ended (a restart on a restored file): still told, on stderr.
            std::fprintf(stderr, "Unhandled error after the log was closed | %s\n", qPrintable(error));
        }
    }
}

}  // namespace

void spawn(QCoro::Task<void> task, const QString& label, Logger& logger) {
    // The returned task is dropped on purpose: QCoro keeps the frame alive until the coroutine finishes.
    guarded(std::move(task), label, &logger);
}

}  // namespace corvel
