/*
 * Sends one POST at a time over a TLS socket that stays open between calls, and blocks until the
 * answer is complete, the time is up or the server hangs up. post() lets ensureConnected() reuse
 * or replace the socket, then collects bytes until the head and the announced body length are
 * there. A call that ends without a full answer closes the socket, so a late answer can't be taken
 * for the answer to the next request.
 */
#include "fake_https_client.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <algorithm>

namespace corvel::test {

FakeHttpsClient::FakeHttpsClient(QString host, quint16 port, const QString& caFile)
    : m_host(std::move(host)), m_port(port), m_tls(trusting(caFile)) {}

FakeHttpsClient::~FakeHttpsClient() {
    close();
}

QSslConfiguration FakeHttpsClient::trusting(const QString& caFile) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile file(caFile);
    if (file.open(QIODevice::ReadOnly)) {
        tls.setCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
    }
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

bool FakeHttpsClient::isConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->isEncrypted();
}

// Drops the connection at once and empties the pointer, so a second call, such as the
// destructor's, does nothing.
void FakeHttpsClient::close() {
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
}

bool FakeHttpsClient::ensureConnected(int timeoutMs, QString& error) {
    if (isConnected()) {
        return true;
    }
    close();
    m_socket = std::make_unique<QSslSocket>();
    m_socket->setSslConfiguration(m_tls);
    m_socket->connectToHostEncrypted(m_host, m_port);
    // Counted before the handshake, so a failed attempt counts too.
    ++m_connections;
    if (!m_socket->waitForEncrypted(timeoutMs)) {
        error = m_socket->sslHandshakeErrors().isEmpty() ? m_socket->errorString()
                                                         : m_socket->sslHandshakeErrors().first().errorString();
        close();
        return false;
    }
    return true;
}

HttpReply FakeHttpsClient::post(const QByteArray& path, const QByteArray& body,
                                const QList<std::pair<QByteArray, QByteArray>>& headers, int timeoutMs) {
    HttpReply reply;
    // Started before connecting: the handshake uses up part of the time left for the answer.
    QDeadlineTimer deadline(timeoutMs);
    if (!ensureConnected(timeoutMs, reply.error)) {
        return reply;
    }
    QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: " + m_host.toUtf8() +
                         "\r\nContent-Type: application/json\r\nAccept: application/json\r\n";
    for (const auto& [name, value] : headers) {
        request += name + ": " + value + "\r\n";
    }
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    m_socket->write(request);
    QByteArray buffer;
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    while (true) {
        if (headerEnd < 0) {
            headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                // Splitting at the line feed leaves a carriage return on each line, which
                // trimmed() takes off the header values. The second word of "HTTP/1.1 200 OK"
                // gives the status 200.
                const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
                reply.status = lines.value(0).split(' ').value(1).toInt();
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0) {
                        reply.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
                    }
                }
                length = reply.headers.count("content-length") ? reply.headers["content-length"].toLongLong() : 0;
            }
        }
        // The 4 is the blank line after the head: a head of 120 bytes with a length of 10 is
        // complete at 134. Checked before the deadline, so an answer already in is returned.
        if (headerEnd >= 0 && buffer.size() >= headerEnd + 4 + length) {
            reply.body = buffer.mid(headerEnd + 4, length);
            if (reply.headers["connection"].toLower() == "close") {
                close();
            }
            return reply;
        }
        if (deadline.hasExpired()) {
            reply.status = 0;
            reply.error = "timeout";
            close();
            return reply;
        }
        // A false result while still connected only means that time passed; the deadline check
        // above then decides.
        if (!m_socket->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            if (m_socket->state() != QAbstractSocket::ConnectedState) {
                reply.status = 0;
                reply.closedWithoutAnswer = true;
                reply.error = "closed";
                close();
                return reply;
            }
            continue;
        }
        buffer += m_socket->readAll();
    }
}

}  // namespace corvel::test
