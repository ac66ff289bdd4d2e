/*
 * Wraps one accepted socket, cuts its input into lines and emits each as lineReceived. A timer
 * drops the peer unless markAuthenticated() is called in time. Disconnection, socket errors,
 * overlong input and the timeout all lead to end(), which emits ended once.
 */
#include "customer_display/link_connection.h"

#include <QPointer>

namespace corvel {

LinkConnection::LinkConnection(QTcpSocket* socket, int helloTimeoutMs, QObject* parent)
    : QObject(parent), m_socket(socket), m_reader(kMaxLineBytes) {
    m_socket->setParent(this);
    // Bounded, so a peer cannot make this process buffer without limit between two reads.
    m_socket->setReadBufferSize(kMaxLineBytes * 4);
    m_helloTimer.setSingleShot(true);
    connect(&m_helloTimer, &QTimer::timeout, this, [this] {
        if (!m_authenticated) {
            abort();
        }
    });
    m_helloTimer.start(helloTimeoutMs);
    connect(m_socket, &QTcpSocket::readyRead, this, &LinkConnection::readLines);
    connect(m_socket, &QTcpSocket::disconnected, this, &LinkConnection::end);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { end(); });
}

LinkConnection::~LinkConnection() {
    // The socket is a child, destroyed by the QObject base after this class's members are gone.
    // Disconnecting first keeps its last signals from reaching end() on a half-destroyed object.
    m_socket->disconnect(this);
}

void LinkConnection::markAuthenticated() {
    m_authenticated = true;
    m_helloTimer.stop();
}

void LinkConnection::setChallenge(QString displayNonce, QString tillNonce) {
    m_displayNonce = std::move(displayNonce);
    m_tillNonce = std::move(tillNonce);
}

bool LinkConnection::write(const QByteArray& bytes) {
    if (m_ended || m_socket->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    return m_socket->write(bytes) == bytes.size();
}

void LinkConnection::finish() {
    m_socket->flush();
    m_socket->disconnectFromHost();
}

void LinkConnection::abort() {
    m_socket->abort();
    end();
}

void LinkConnection::readLines() {
    // A receiver of lineReceived may delete or abort this connection. The guard is tested before
    // any member is touched, and the remaining lines are then dropped.
    QPointer<LinkConnection> self(this);
    const QByteArray bytes = m_socket->readAll();
    m_bytesRead += bytes.size();
    const QList<QByteArray> lines = m_reader.feed(bytes);
    for (const QByteArray& line : lines) {
        emit lineReceived(line);
        if (!self || m_ended) {
            return;
        }
    }
    if (m_reader.failed()) {
        m_socket->abort();
        end();
    }
}

void LinkConnection::end() {
    if (m_ended) {
        return;
    }
    // Set before emitting, so a receiver that calls abort() does not cause a second ended.
    m_ended = true;
    m_helloTimer.stop();
    emit ended();
}

}  // namespace corvel
