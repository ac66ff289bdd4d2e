#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <optional>

#include "core/json.h"
#include "customer_display/display_line_reader.h"
#include "customer_display/display_protocol.h"
#include "support/wait_until.h"

namespace corvel::test {

// The point of sale's end of a display connection, as a test drives it by hand.
class FakePointOfSale {
public:
    // With a token, each accepted hello that proves it is answered with the welcome that proves it back.
    explicit FakePointOfSale(QString token = {}) : m_token(std::move(token)) {
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    void close() { m_server.close(); }

    // Waits for the next connection and its first line.
    bool accept(int ms = 5000) {
        if (!waitUntil([&] { return m_server.hasPendingConnections(); }, ms)) {
            return false;
        }
        m_socket = m_server.nextPendingConnection();
        m_reader = DisplayLineReader();
        m_lines.clear();
        QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket,
                         [this] { m_lines += m_reader.feed(m_socket->readAll()); });
        m_lines += m_reader.feed(m_socket->readAll());
        if (!waitUntil([&] { return !m_lines.isEmpty(); }, ms)) {
            return false;
        }
        if (!m_token.isEmpty()) {
            const std::optional<Json> hello = DisplayProtocol::decode(m_lines.front());
            const std::optional<QString> nonce = hello ? DisplayProtocol::provenHello(*hello, m_token) : std::nullopt;
            if (!nonce) {
                return false;
            }
            send(DisplayProtocol::welcome(m_token, *nonce));
        }
        return true;
    }
    // True when the line is a hello that proves the token.
    static bool provesToken(const QByteArray& line, const QString& token) {
        const std::optional<Json> hello = DisplayProtocol::decode(line);
        return hello && DisplayProtocol::provenHello(*hello, token).has_value();
    }
    QList<QByteArray>& lines() { return m_lines; }
    void send(const Json& message) {
        m_socket->write(DisplayProtocol::encode(message));
        m_socket->flush();
    }
    void sendRaw(const QByteArray& bytes) {
        m_socket->write(bytes);
        m_socket->flush();
    }
    void drop() {
        if (m_socket) {
            m_socket->abort();
            m_socket->deleteLater();
        }
    }
    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

private:
    QString m_token;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    DisplayLineReader m_reader;
    QList<QByteArray> m_lines;
};

}  // namespace corvel::test
