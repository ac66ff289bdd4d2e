/*
 * Listens on port 443 of the loopback address in one of two ways: plain TCP connections that are
 * kept and never answered, or TLS connections that get one fixed answer. In the TLS mode each
 * socket goes to serve(), which gathers bytes until a whole request is in, records it, writes the
 * answer and closes. Both modes add to the same connection count.
 */
#include "tiny_https_server.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace corvel::test {

namespace {
constexpr quint16 httpsPort = 443;
}

bool TinyHttpsServer::listenSilent() {
    connect(&m_plain, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_plain.nextPendingConnection()) {
            ++m_connections;
            m_silent.append(socket);
        }
    });
    return m_plain.listen(QHostAddress::LocalHost, httpsPort);
}

bool TinyHttpsServer::listenAnswering(const QString& certFile, const QString& keyFile, QByteArray rawAnswer) {
    QFile cert(certFile);
    QFile key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
    // The key file must hold an EC key: the algorithm is named here, not detected.
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls.setSslConfiguration(tls);
    m_answer = std::move(rawAnswer);
    connect(&m_tls, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_tls.nextPendingConnection()) {
            ++m_connections;
            serve(socket);
        }
    });
    return m_tls.listen(QHostAddress::LocalHost, httpsPort);
}

void TinyHttpsServer::serve(QTcpSocket* socket) {
    // One request may arrive over several readyRead signals, so the bytes gathered so far outlive
    // each call.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : buffer->left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line's own bytes: with headerEnd at 100 and a Content-Length of 20,
        // nothing is answered before 124 bytes are in.
        if (buffer->size() < headerEnd + 4 + length)
            return;
        m_requests.append(buffer->left(headerEnd + 4 + length));
        buffer->remove(0, headerEnd + 4 + length);
        socket->write(m_answer);
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

}  // namespace corvel::test
