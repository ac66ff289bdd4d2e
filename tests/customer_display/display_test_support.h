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
    // With a token, each accepted hello is answered with the welcome that proves it and a challenge, and the
    // display's answer to that challenge is checked; the lines of that exchange are then taken off lines().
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
        m_proven = false;
        if (!m_token.isEmpty()) {
            const std::optional<Json> hello = DisplayProtocol::decode(m_lines.front());
            const std::optional<QString> nonce = hello ? DisplayProtocol::helloNonce(*hello) : std::nullopt;
            if (!nonce) {
                return false;
            }
            const QString challenge = DisplayProtocol::newNonce();
            send(DisplayProtocol::welcome(m_token, *nonce, challenge));
            if (!waitUntil([&] { return m_lines.size() >= 2; }, ms)) {
                return false;
            }
            const std::optional<Json> proof = DisplayProtocol::decode(m_lines.at(1));
            m_proven = proof && DisplayProtocol::provenProof(*proof, m_token, challenge, *nonce);
            m_lines.remove(0, 2);
            return m_proven;
        }
        return true;
    }
    // True when the display answered the last challenge with the token.
    bool proven() const { return m_proven; }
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
    bool m_proven = false;
};

}  // namespace corvel::test
