#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <string>

namespace corvel {

// Stable codes of AppException. Module refusals are "CORVEL:" + the module's own code.
namespace ErrorCode {
inline constexpr const char* timeout = "TIMEOUT";
inline constexpr const char* network = "NETWORK";
inline constexpr const char* certificate = "CERTIFICATE";
inline constexpr const char* notOdoo = "NOT_ODOO";
inline constexpr const char* serverError = "SERVER_ERROR";
// The server answered, but not with what was asked for: a body that is no JSON-RPC, a page too large, or an
// answer that does not name what it should.
inline constexpr const char* badAnswer = "BAD_ANSWER";
inline constexpr const char* forbiddenDomain = "FORBIDDEN_DOMAIN";
inline constexpr const char* invalidUrl = "INVALID_URL";
inline constexpr const char* badCredentials = "BAD_CREDENTIALS";
inline constexpr const char* sessionExpired = "SESSION_EXPIRED";
inline constexpr const char* databaseNotFound = "DATABASE_NOT_FOUND";
inline constexpr const char* accessDenied = "ACCESS_DENIED";
inline constexpr const char* moduleMissing = "MODULE_MISSING";
inline constexpr const char* moduleOutdated = "MODULE_OUTDATED";
inline constexpr const char* dbListDisabled = "DB_LIST_DISABLED";
inline constexpr const char* unsupportedVersion = "UNSUPPORTED_VERSION";
inline constexpr const char* posNotFound = "POS_NOT_FOUND";
inline constexpr const char* offlineNoCache = "OFFLINE_NO_CACHE";
inline constexpr const char* offlineBadCredentials = "OFFLINE_BAD_CREDENTIALS";
inline constexpr const char* offlinePasswordRequired = "OFFLINE_PASSWORD_REQUIRED";
inline constexpr const char* offlineNotAllowed = "OFFLINE_NOT_ALLOWED";
inline constexpr const char* offlineLimit = "OFFLINE_LIMIT";
// The offline check saved at the last login cannot be read: no secret can be checked against it.
inline constexpr const char* offlineCheckUnreadable = "OFFLINE_CHECK_UNREADABLE";
// The point of sale saved on this workstation cannot be read at all.
inline constexpr const char* configUnreadable = "CONFIG_UNREADABLE";
// The saved point of sale has no payment method that can be read.
inline constexpr const char* noPaymentMethod = "NO_PAYMENT_METHOD";
// A tax or fiscal position the saved point of sale applies cannot be read, so prices cannot be computed.
inline constexpr const char* taxesUnreadable = "TAXES_UNREADABLE";
inline constexpr const char* noSession = "NO_SESSION";
// Every receipt number of the session's login number is given: a new login number from the server goes on.
inline constexpr const char* receiptNumbersUsedUp = "RECEIPT_NUMBERS_USED_UP";
inline constexpr const char* pendingOrders = "PENDING_ORDERS";
inline constexpr const char* orderAlreadyRecorded = "ORDER_ALREADY_RECORDED";
// The server answered whether it holds an order with what does not say it: nothing was changed on either side.
inline constexpr const char* orderStatusUnknown = "ORDER_STATUS_UNKNOWN";
// The server does not hold the order yet, but a send of it may still be running there: nothing was cancelled. The
// details carry when the server can no longer be recording it (a stored time stamp).
inline constexpr const char* orderMayStillLand = "ORDER_MAY_STILL_LAND";
inline constexpr const char* printerUnavailable = "PRINTER_UNAVAILABLE";
inline constexpr const char* printFailed = "PRINT_FAILED";
inline constexpr const char* pdfFailed = "PDF_FAILED";

// Prefix of the codes that carry a refusal of the companion module.
inline constexpr const char* modulePrefix = "CORVEL:";

// Every code above, in table order.
const QStringList& all();
// The module codes that have a text of their own ("err.api." + code).
const QStringList& moduleCodes();
}  // namespace ErrorCode

// The one error that callers react to: a stable code, free details and the offline-fallback flag.
class AppException : public std::exception {
public:
    explicit AppException(QString code, QString details = {}, bool retryable = false);

    const QString& code() const { return m_code; }
    const QString& details() const { return m_details; }
    bool retryable() const { return m_retryable; }

    // The module's own code when the code carries the "CORVEL:" prefix (case-sensitive).
    std::optional<QString> apiCode() const;
    QString toString() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    // A module refusal: "CORVEL:" + moduleCode.
    static AppException module(const QString& moduleCode, QString details = {});

private:
    QString m_code;
    QString m_details;
    bool m_retryable;
    std::string m_what;
};

// The text form of any error: AppException::toString, else what().
QString errorText(const std::exception& error);
QString errorText(const std::exception_ptr& error);

}  // namespace corvel
