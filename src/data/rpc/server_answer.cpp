#include "data/rpc/server_answer.h"

#include <cmath>
#include <optional>

#include "core/format_error.h"

namespace corvel {

namespace {

const char* kindOf(const Json& value) {
    return value.type_name();
}

// A number the server keeps in an integer field and counts from 1: 1 to 2^31-1, a real cut to its whole part. Any
// other number would make a reference the server never gave.
std::optional<int64_t> serverInteger(const Json& value) {
    std::optional<int64_t> number;
    if (value.is_number_unsigned()) {
        const uint64_t whole = value.get<uint64_t>();
        if (whole <= static_cast<uint64_t>(ServerAnswer::kMaxServerInteger)) {
            number = static_cast<int64_t>(whole);
        }
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else if (value.is_number_float()) {
        const double whole = std::trunc(value.get<double>());
        if (std::isfinite(whole) && std::fabs(whole) <= ServerAnswer::kMaxServerInteger) {
            number = static_cast<int64_t>(whole);
        }
    }
    if (!number || *number < 1 || *number > ServerAnswer::kMaxServerInteger) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

QString ServerAnswer::callName(const QString& method) {
    // Module methods are named alone; the standard services and other models carry their own prefix.
    if (method.contains(QLatin1Char('.'))) {
        return method;
    }
    return QStringLiteral("corvel.pos.api.") + method;
}

AppException ServerAnswer::fault(const QString& method, const QString& what) {
    return AppException(QString::fromLatin1(ErrorCode::badAnswer), callName(method) + QStringLiteral(": ") + what);
}

bool ServerAnswer::isFault(const AppException& error) {
    return error.code() == QLatin1String(ErrorCode::badAnswer);
}

Json ServerAnswer::map(Json answer, const QString& method) {
    if (!answer.is_object()) {
        throw fault(method, QStringLiteral("the answer is %1, not a map").arg(QString::fromLatin1(kindOf(answer))));
    }
    return answer;
}

std::vector<Json> ServerAnswer::maps(Json answer, const QString& method) {
    if (!answer.is_array()) {
        throw fault(method,
                    QStringLiteral("the answer is %1, not a list of maps").arg(QString::fromLatin1(kindOf(answer))));
    }
    std::vector<Json> list;
    list.reserve(answer.size());
    for (Json& element : answer) {
        if (!element.is_object()) {
            throw fault(
                method,
                QStringLiteral("an element of the answer is %1, not a map").arg(QString::fromLatin1(kindOf(element))));
        }
        list.push_back(std::move(element));
    }
    return list;
}

std::vector<int64_t> ServerAnswer::ids(const Json& answer, const QString& method) {
    if (!answer.is_array()) {
        throw fault(method,
                    QStringLiteral("the answer is %1, not a list of ids").arg(QString::fromLatin1(kindOf(answer))));
    }
    std::vector<int64_t> list;
    list.reserve(answer.size());
    for (const Json& element : answer) {
        if (!element.is_number_integer()) {
            throw fault(
                method,
                QStringLiteral("an element of the answer is %1, not an id").arg(QString::fromLatin1(kindOf(element))));
        }
        list.push_back(element.get<int64_t>());
    }
    return list;
}

void ServerAnswer::requireIds(const Json& records, const QString& method) {
    if (!records.is_array()) {
        throw fault(method, QStringLiteral("\"records\" is %1, not a list").arg(QString::fromLatin1(kindOf(records))));
    }
    for (const Json& record : records) {
        if (!record.is_object()) {
            throw fault(method, QStringLiteral("a record is %1, not a map").arg(QString::fromLatin1(kindOf(record))));
        }
        requireId(record, method);
    }
}

void ServerAnswer::requireIds(const std::vector<Json>& records, const QString& method) {
    for (const Json& record : records) {
        requireId(record, method);
    }
}

void ServerAnswer::requireId(const Json& record, const QString& method) {
    const auto id = record.find("id");
    if (id == record.end() || !id->is_number_integer() || id->get<int64_t>() < 1) {
        throw fault(method, QStringLiteral("a record's \"id\" is %1, not a positive integer")
                                .arg(id == record.end() ? QStringLiteral("missing")
                                                        : QString::fromStdString(id->dump().substr(0, 40))));
    }
}

int64_t ServerAnswer::loginNumber(const Json& answer, const QString& method) {
    const auto found = answer.is_object() ? answer.find("login_number") : answer.end();
    if (!answer.is_object() || found == answer.end() || !found->is_number()) {
        throw fault(method, QStringLiteral("\"login_number\" is missing or not a number"));
    }
    const std::optional<int64_t> number = serverInteger(*found);
    if (!number) {
        throw fault(method, QStringLiteral("\"login_number\" %1 is not a login number (1 to %2)")
                                .arg(QString::fromStdString(found->dump().substr(0, 40)))
                                .arg(kMaxServerInteger));
    }
    return *number;
}

SessionInfo ServerAnswer::session(const Json& record, const QString& method) {
    if (!record.is_object()) {
        throw fault(method, QStringLiteral("the session is %1, not a map").arg(QString::fromLatin1(kindOf(record))));
    }
    const auto id = record.find("id");
    if (id == record.end() || !id->is_number_integer() || !serverInteger(*id)) {
        throw fault(method, QStringLiteral("the session's \"id\" is %1, not a session id")
                                .arg(id == record.end() ? QStringLiteral("missing")
                                                        : QString::fromStdString(id->dump().substr(0, 40))));
    }
    return SessionInfo(record);
}

std::optional<SessionInfo> ServerAnswer::sessionState(const Json& answer, const QString& method) {
    const auto found = answer.is_object() ? answer.find("session") : answer.end();
    if (!answer.is_object() || found == answer.end()) {
        throw fault(method, QStringLiteral("the answer has no \"session\""));
    }
    if (found->is_null() || (found->is_boolean() && !found->get<bool>())) {
        return std::nullopt;
    }
    return session(*found, method);
}

void ServerAnswer::rethrowAsFault(const QString& method, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const JsonTypeError& e) {
        throw fault(method, QString::fromStdString(e.what()));
    } catch (const FormatError& e) {
        throw fault(method, QString::fromStdString(e.what()));
    } catch (const Json::exception& e) {
        throw fault(method, QString::fromStdString(e.what()));
    }
}

}  // namespace corvel
