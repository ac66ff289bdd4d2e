#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <functional>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "fake_faults.h"
#include "fake_module.h"
#include "fake_request_log.h"

namespace corvel::fake {

// HTTPS/1.1 front of the fake server: keep-alive connections, POST "/jsonrpc" for the Odoo services, and POST
// "/fake-odoo/control" for the tests (faults, request log, terminal outcomes), accepted only from a loopback
// peer that presents the control token.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    FakeHttpServer(FakeModule& module, FakeFaults& faults, FakeRequestLog& log, QByteArray controlToken,
                   QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.serverPort(); }

    static constexpr const char* controlPath = "/fake-odoo/control";
    static constexpr const char* tokenHeader = "x-fake-odoo-token";

private:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray version;
        std::map<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Connection {
        QPointer<QSslSocket> socket;
        QByteArray buffer;
        bool busy = false;
    };

    void accept();
    void readFrom(QSslSocket* socket);
    void handle(QSslSocket* socket, const Request& request);
    void handleRpc(QSslSocket* socket, const Request& request, bool keepAlive);
    // socket is null for a delayed call whose caller has gone (a detached delay): the call is handled all the same.
    void act(QSslSocket* socket, const std::optional<Fault>& fault, const Json& id, const std::string& service,
             const std::string& method, const Json& args, bool keepAlive);
    void handleControl(QSslSocket* socket, const Request& request, bool keepAlive);
    Json control(const Json& request);
    void respond(QSslSocket* socket, int status, const QByteArray& body, const QByteArray& contentType, bool keepAlive);
    // The body given in parts, written one after the other.
    void respondText(QSslSocket* socket, int status, std::initializer_list<std::string_view> body,
                     const QByteArray& contentType, bool keepAlive);
    void respondJson(QSslSocket* socket, const Json& body, bool keepAlive, int status = 200);
    void flood(QSslSocket* socket, const Json& id, qint64 size);
    void done(QSslSocket* socket);

    FakeModule& m_module;
    FakeFaults& m_faults;
    FakeRequestLog& m_log;
    QByteArray m_token;
    QSslServer m_server;
    std::map<QSslSocket*, Connection> m_connections;
    // Calls held back by a delay that have not been handled yet.
    int m_delayed = 0;
    // Calls held until released, by fault name, in arrival order; each handles its call when run.
    std::vector<std::pair<std::string, std::function<void()>>> m_held;
};

}  // namespace corvel::fake
