#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "customer_display/display_line_reader.h"

namespace corvel {

// One incoming connection on the display link's socket: its lines, whether it has proved the token, and the
// time it has to do so.
class LinkConnection final : public QObject {
    Q_OBJECT
public:
    // The longest line accepted. The display only ever sends its hello and its proof (under 100 bytes), so anything
    // longer breaks the connection before any JSON is parsed.
    static constexpr qsizetype kMaxLineBytes = 4096;

    LinkConnection(QTcpSocket* socket, int helloTimeoutMs, QObject* parent);
    ~LinkConnection() override;

    bool authenticated() const { return m_authenticated; }
    // Everything taken from the socket so far: a peer that floods is cut after little more than one line.
    qint64 bytesRead() const { return m_bytesRead; }
    void markAuthenticated();
    // The nonces of the hello this connection sent and of the welcome that answered it: the display's proof must
    // answer exactly these. Empty until the hello.
    bool challenged() const { return !m_tillNonce.isEmpty(); }
    void setChallenge(QString displayNonce, QString tillNonce);
    const QString& displayNonce() const { return m_displayNonce; }
    const QString& tillNonce() const { return m_tillNonce; }
    // False when the bytes could not be handed to the connection.
    bool write(const QByteArray& bytes);
    // Sends what is queued, then closes.
    void finish();
    // Drops the connection at once.
    void abort();

signals:
    void lineReceived(const QByteArray& line);
    // The input ended, failed or timed out; the connection is closed.
    void ended();

private:
    void readLines();
    void end();

    QTcpSocket* m_socket;
    DisplayLineReader m_reader;
    QTimer m_helloTimer;
    qint64 m_bytesRead = 0;
    bool m_authenticated = false;
    QString m_displayNonce;
    QString m_tillNonce;
    bool m_ended = false;
};

}  // namespace corvel
