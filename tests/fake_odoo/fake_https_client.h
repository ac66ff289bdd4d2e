#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <map>
#include <memory>
#include <utility>

namespace corvel::test {

// One HTTP answer, or why there was none.
struct HttpReply {
    int status = 0;                            // 0: no answer
    std::map<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    bool closedWithoutAnswer = false;  // the server closed the connection
    QString error;                     // TLS or socket failure, time-out
    bool ok() const { return status != 0; }
};

// A small blocking HTTPS/1.1 client for the tests and the fixture: it trusts the given CA (and nothing else), keeps
// its connection open between requests, and reads exactly one answer per request.
class FakeHttpsClient {
public:
    FakeHttpsClient(QString host, quint16 port, const QString& caFile);
    ~FakeHttpsClient();

    HttpReply post(const QByteArray& path, const QByteArray& body,
                   const QList<std::pair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 30000);
    // True while the connection of the previous request is still open (keep-alive).
    bool isConnected() const;
    // How many TCP connections this client opened so far.
    int connectionCount() const { return m_connections; }
    void close();

    static QSslConfiguration trusting(const QString& caFile);

private:
    bool ensureConnected(int timeoutMs, QString& error);

    QString m_host;
    quint16 m_port;
    QSslConfiguration m_tls;
    std::unique_ptr<QSslSocket> m_socket;
    int m_connections = 0;
};

}  // namespace corvel::test
