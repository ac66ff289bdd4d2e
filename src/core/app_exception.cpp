/*
 * Builds the program's errors and turns exceptions of any kind into text. An AppException composes
 * its text once, at construction, so what() can later hand out a stored string without allocating.
 * A refusal by the companion module is an ordinary code with a prefix: module() puts the prefix on
 * and apiCode() takes it off. The errorText overload for an exception_ptr rethrows what it holds
 * and passes it to the other overload.
 */
#include "core/app_exception.h"

namespace corvel {

namespace ErrorCode {

// The static list is built once, on the first call, even when several threads arrive together. It
// is written out by hand, so a code added to the header needs its entry here too, at the same
// place.
const QStringList& all() {
    static const QStringList codes = {
        timeout,
        network,
        certificate,
        notOdoo,
        serverError,
        badAnswer,
        forbiddenDomain,
        invalidUrl,
        badCredentials,
        sessionExpired,
        databaseNotFound,
        accessDenied,
        moduleMissing,
        moduleOutdated,
        dbListDisabled,
        unsupportedVersion,
        posNotFound,
        offlineNoCache,
        offlineBadCredentials,
        offlinePasswordRequired,
        offlineNotAllowed,
        offlineLimit,
        offlineCheckUnreadable,
        configUnreadable,
        noPaymentMethod,
        taxesUnreadable,
        noSession,
        receiptNumbersUsedUp,
        pendingOrders,
        orderAlreadyRecorded,
        orderStatusUnknown,
        orderMayStillLand,
        printerUnavailable,
        printFailed,
        pdfFailed,
    };
    return codes;
}

// These stand without the "CORVEL:" prefix, the form apiCode() returns, so its result can be
// looked up here as it is.
const QStringList& moduleCodes() {
    static const QStringList codes = {
        "SALE_NOT_INSTALLED",
        "SALE_ACCESS",
        "SALE_FAILED",
        "PRODUCT_CREATE_DISABLED",
        "BARCODE_EXISTS",
        "PRODUCT_CREATE_FAILED",
        "TERMINAL_ERROR",
        "TERMINAL_NOT_CONFIRMED",
        "TERMINAL_ALREADY_USED",
        "TERMINAL_UNSUPPORTED",
        "FORBIDDEN",
        "BAD_REQUEST",
        "CONFIG_NOT_FOUND",
        "DESKTOP_DISABLED",
        "SESSION_NOT_FOUND",
        "EMPLOYEE_REQUIRED",
        "EMPLOYEE_NOT_ALLOWED",
        "VALIDATION",
        "HR_DISABLED",
        "BAD_BADGE",
        "BAD_PIN",
        "PIN_LOCKED",
        "SESSION_CLOSING",
        "SESSION_OPEN_FAILED",
        "SESSION_NOT_OPEN",
        "CASH_MOVE_FORBIDDEN",
        "CASH_MOVE_FAILED",
        "CONFIRMATION_REQUIRED",
        "MANAGER_REQUIRED",
        "SESSION_CLOSED",
        "PARTNER_NOT_FOUND",
        "PRICELIST_NOT_ALLOWED",
        "FISCAL_POSITION_NOT_ALLOWED",
        "EMPTY_ORDER",
        "PRODUCT_UNAVAILABLE",
        "UNSUPPORTED",
        "DISCOUNT_NOT_ALLOWED",
        "PRICE_CHANGE_NOT_ALLOWED",
        "PRICE_CONFLICT",
        "PAYMENT_REQUIRED",
        "PAYMENT_METHOD_NOT_ALLOWED",
        "PAYMENT_METHOD_UNSUPPORTED",
        "PARTNER_REQUIRED",
        "PAYMENT_MISMATCH",
        "UUID_CONFLICT",
        "ORDER_IN_PROGRESS",
        "NO_OPEN_SESSION",
        "TOTAL_MISMATCH",
        "INVOICE_NOT_CONFIGURED",
        "ODOO_REJECTED",
        "ORDER_NOT_PAID",
        "INVOICE_FAILED",
        "ORDER_NOT_FOUND",
        "NO_INVOICE",
        "LOYALTY_NOT_ENOUGH_POINTS",
        "LOYALTY_REWARD_PRODUCT_MISSING",
        "LOYALTY_REWARD_NOT_APPLICABLE",
        "LOYALTY_REWARD_UNAVAILABLE",
        "LOYALTY_FAILED",
        "ORDER_NOT_REFUNDABLE",
        "ORDER_ALREADY_REFUNDED",
        "RESET_NOT_ALLOWED",
        "ORDER_INVOICED",
        "ORDER_NOT_RESETTABLE",
        "SESSION_CLOSED_ORDER",
        "STOCK_RETURN_FAILED",
    };
    return codes;
}

}  // namespace ErrorCode

// m_what has to stay the last member of the class: members are initialised in the order of their
// declaration, and toString() reads m_code and m_details, which must exist by then.
AppException::AppException(QString code, QString details, bool retryable)
    : m_code(std::move(code)),
      m_details(std::move(details)),
      m_retryable(retryable),
      m_what(toString().toStdString()) {}

// "CORVEL:BAD_PIN" gives "BAD_PIN", while "TIMEOUT" gives nullopt. A code that is the bare prefix
// gives an empty text, not nullopt.
std::optional<QString> AppException::apiCode() const {
    static const QString prefix = QString::fromLatin1(ErrorCode::modulePrefix);
    if (!m_code.startsWith(prefix, Qt::CaseSensitive)) {
        return std::nullopt;
    }
    return m_code.mid(prefix.size());
}

// Empty details drop the colon as well: "AppException(TIMEOUT)" against "AppException(NETWORK:
// refused)".
QString AppException::toString() const {
    QString text = QStringLiteral("AppException(") + m_code;
    if (!m_details.isEmpty()) {
        text += QStringLiteral(": ") + m_details;
    }
    return text + QLatin1Char(')');
}

// moduleCode comes without the prefix; with it the prefix would be doubled, and apiCode() removes
// only one. The error is not retryable, as the flag keeps its default.
AppException AppException::module(const QString& moduleCode, QString details) {
    return AppException(QString::fromLatin1(ErrorCode::modulePrefix) + moduleCode, std::move(details));
}

QString errorText(const std::exception& error) {
    if (const auto* app = dynamic_cast<const AppException*>(&error)) {
        return app->toString();
    }
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so no error gives an empty text
    // before the try.
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Caught by reference, the error keeps its real type, so an AppException is still
        // recognised by the cast in the other overload.
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace corvel
