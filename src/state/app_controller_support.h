/*
 * Turns loosely typed input (caught exceptions, JSON maps, text) into optional results, so a
 * caller tests for emptiness instead of handling a throw or a wrong type. It also builds Latin-1
 * keys and the error for a missing point of sale.
 */
#pragma once

// Small readers shared by the application controller's source files (connection, point of sale, session).

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>

#include "core/app_exception.h"
#include "core/json.h"

namespace corvel::app_controller_support {

inline QString key(const char* name) {
    return QString::fromLatin1(name);
}

inline QString noticeKey(const char* name) {
    return QString::fromLatin1(name);
}

inline std::optional<AppException> asAppException(const std::exception_ptr& error) {
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// True for an AppException that says the server could not be reached.
inline bool isUnreachable(const std::exception_ptr& error) {
    const std::optional<AppException> appError = asAppException(error);
    return appError && appError->retryable();
}

inline std::optional<int64_t> idOf(const Json& map) {
    const auto found = map.find("id");
    // 7 passes, while 7.0, "7" and null give an empty result.
    if (found == map.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    return found->get<int64_t>();
}

inline std::optional<int64_t> wholeNumber(const QString& text) {
    bool ok = false;
    // "42" gives 42; empty text, "4.2" and a number beyond 64 bits clear ok, so a real 0 stays
    // distinct from a failure.
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

inline AppException noPointOfSale() {
    return AppException(QString::fromLatin1(ErrorCode::serverError), QStringLiteral("no point of sale chosen"));
}

}  // namespace corvel::app_controller_support
