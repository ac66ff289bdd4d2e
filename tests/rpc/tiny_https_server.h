#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace corvel::test {

// A one-trick listener on 127.0.0.1:443 for the transport cases the fake Odoo server does not play: a peer that
// never completes the TLS handshake, and a fixed raw HTTP answer (a redirect with its Location header). It counts
// the HTTP requests it read.
class TinyHttpsServer : public QObject {
    Q_OBJECT
public:
    // Accepts connections and never answers, not even the TLS handshake.
    bool listenSilent();
    // Answers every request with these raw bytes over TLS, using the certificate and key given (PEM files).
    bool listenAnswering(const QString& certFile, const QString& keyFile, QByteArray rawAnswer);

    int connectionCount() const { return m_connections; }
    int requestCount() const { return m_requests.size(); }
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_plain;
    QSslServer m_tls;
    QByteArray m_answer;
    QList<QByteArray> m_requests;
    QList<QTcpSocket*> m_silent;
    int m_connections = 0;
};

}  // namespace corvel::test
