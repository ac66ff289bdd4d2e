#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <optional>

#include "core/logger.h"

namespace corvel {

// How a JSON-RPC client reaches its server. Certificates are always verified: the only way to trust a private
// server is an extra CA certificate added to the system's, which the installation names (CORVEL_CA_FILE).
struct RpcClientOptions {
    QList<QSslCertificate> extraCaCertificates;
    // Time allowed to open the connection, TLS handshake included; the call's own time-out still applies.
    std::chrono::milliseconds connectTimeout{15000};
    // The longest any call waits for its answer, below its own time-out; none: each call's own. A server known to
    // answer slowly is waited for no longer than this (a test of answers that come after the till gave up).
    std::optional<std::chrono::milliseconds> callTimeoutCap;
    // Every call's own time-out is multiplied by this (at least 1 ms): tests that let the server hold an answer past
    // the time-out shorten it, so that a time-out costs them seconds rather than minutes.
    double timeoutScale = 1.0;
    // The longest the server may go on with one request after its client stopped waiting (Odoo's limit_time_real,
    // 120 s unless its installation says otherwise; CORVEL_SERVER_REQUEST_LIMIT). A write whose answer was lost may
    // still land until this long after it was sent: only then does "the server does not hold it" mean "never".
    std::chrono::milliseconds serverRequestLimit{120000};

    // The PEM certificates of a CA file; an empty path gives none. An unreadable or empty file is logged and
    // adds nothing, so the system's trust store alone applies.
    static QList<QSslCertificate> loadCaFile(const QString& path, Logger& logger);
    // CORVEL_SERVER_REQUEST_LIMIT's text: whole seconds, 1 to 86400; anything else (logged when not empty) gives
    // the default.
    static std::chrono::milliseconds requestLimitOf(const QString& text, Logger& logger);
};

}  // namespace corvel
