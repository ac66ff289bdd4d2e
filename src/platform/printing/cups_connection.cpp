#include "platform/printing/cups_connection.h"

#include <cups/cups.h>
#include <sys/socket.h>

namespace corvel {

namespace {
constexpr int connectTimeoutMs = 10'000;
}

CupsConnection::CupsConnection(const QString& server) {
    const QByteArray host = server.isEmpty() ? QByteArray(cupsServer()) : server.toUtf8();
    m_http =
        httpConnect2(host.constData(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connectTimeoutMs, nullptr);
}

CupsConnection::~CupsConnection() {
    if (m_http) {
        httpClose(m_http);
    }
}

}  // namespace corvel
