#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <exception>
#include <optional>

#include "core/app_exception.h"
#include "state/app_controller.h"
#include "state/app_state.h"

namespace corvel::test {

// The code of an AppException, else the error's own text.
inline QString codeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.code();
    } catch (const std::exception& e) {
        return QString::fromLatin1(e.what());
    }
}

// Empty when there is no error.
inline QString codeOf(const std::optional<AppError>& error) {
    return error ? codeOf(*error) : QString();
}

// An AppException that says the server cannot be reached.
inline AppException unreachableError(const char* code = ErrorCode::network) {
    return AppException(QString::fromLatin1(code), QStringLiteral("no route"), true);
}

// Lets the work the controller started without waiting (flushes, recounts) end.
inline void settleStarted(AppController& controller) {
    QDeadlineTimer deadline(10000);
    QCoreApplication::processEvents();
    while (controller.runningTasks() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

}  // namespace corvel::test
