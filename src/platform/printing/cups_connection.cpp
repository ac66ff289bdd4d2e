#include "platform/printing/cups_connection.h"

#include <cups/cups.h>
#include <sys/socket.h>

namespace corvel {

namespace {

// Called by libcups when the server has been silent for the connection's time limit: 0 ends the call with an
// error instead of waiting again.
int giveUp(http_t*, void*) {
    return 0;
}

}  // namespace

CupsConnection::CupsConnection(const QString& server) {
    const QByteArray host = server.isEmpty() ? QByteArray(cupsServer()) : server.toUtf8();
    m_http = httpConnect2(host.constData(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                          int(kAnswerLimitSeconds * 1000), nullptr);
    if (m_http) {
        // A server that accepts the connection and then stops answering would otherwise hold the call forever.
        httpSetTimeout(m_http, kAnswerLimitSeconds, giveUp, nullptr);
    }
}

CupsConnection::~CupsConnection() {
    if (m_http) {
        httpClose(m_http);
    }
}

}  // namespace corvel
