/*
 * Turns two settings, a CA file path and the text of a time limit, into values. Bad input doesn't
 * throw here: it is logged and gives an empty list or the struct's own default.
 */
#include "data/rpc/rpc_client_options.h"

#include <QFile>
#include <charconv>
#include <string>

namespace corvel {

QList<QSslCertificate> RpcClientOptions::loadCaFile(const QString& path, Logger& logger) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logger.warning(QStringLiteral("CA file unreadable: ") + path);
        return {};
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certificates.isEmpty())
        logger.warning(QStringLiteral("CA file holds no PEM certificate: ") + path);
    return certificates;
}

std::chrono::milliseconds RpcClientOptions::requestLimitOf(const QString& text, Logger& logger) {
    const RpcClientOptions defaults;
    // Trimmed first, so text of blanks alone counts as empty and gives the default without a
    // warning.
    const std::string digits = text.trimmed().toStdString();
    if (digits.empty()) {
        return defaults.serverRequestLimit;
    }
    long long seconds = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // from_chars stops at the first character it can't use: "120s" reads as 120 but ends at the
    // "s", so the end check refuses it.
    if (error != std::errc() || end != digits.data() + digits.size() || seconds < 1 || seconds > 86400) {
        logger.warning(QStringLiteral("CORVEL_SERVER_REQUEST_LIMIT is not a number of seconds from 1 to 86400: ") +
                       text.left(40));
        return defaults.serverRequestLimit;
    }
    return std::chrono::seconds(seconds);
}

}  // namespace corvel
