/*
 * Runs a build callback and narrows its AppException and std::exception failures to one error
 * code.
 */
#include "printing/documents/pdf_failed_on_error.h"

#include "core/app_exception.h"

namespace corvel {

QByteArray pdfFailedOnError(const std::function<QByteArray()>& build) {
    try {
        return build();
    } catch (const AppException& e) {
        if (e.code() == QLatin1String(ErrorCode::pdfFailed)) {
            // A bare throw keeps the original object and its dynamic type; throwing e would copy
            // it as a plain AppException.
            throw;
        }
        throw AppException(QString::fromLatin1(ErrorCode::pdfFailed), e.toString(), false);
    } catch (const std::exception& e) {
        throw AppException(QString::fromLatin1(ErrorCode::pdfFailed), errorText(e), false);
    }
}

}  // namespace corvel
