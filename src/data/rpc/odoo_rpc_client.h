#pragma once

#include <qcoro/qcorotask.h>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/app_exception.h"
#include "core/domain_policy.h"
#include "core/json.h"
#include "core/logger.h"
#include "data/rpc/rpc_client_options.h"

class QNetworkAccessManager;

namespace corvel {

// The one component that talks to the Odoo server: JSON-RPC 2.0 over HTTPS to "/jsonrpc". Every failure reaches
// the caller as an AppException whose retryable flag alone decides the offline fallbacks. No retries, no
// session, no cookies, no redirects; credentials travel with each call, never with the client.
//
// Calls may overlap. A call in flight never touches the client again once it waits, so closing or destroying
// the client ends it with a NETWORK error instead of a dangling access.
class OdooRpcClient {
public:
    using Millis = std::chrono::milliseconds;
    static constexpr Millis defaultTimeout{30000};
    // The longest answer a call may have, in bytes, unless it says otherwise: enough for an order with a few
    // thousand lines, a session's report, a list of databases. A longer answer fails the call as not Odoo's
    // (NOT_ODOO) as soon as it passes the limit, before the rest is read.
    static constexpr qint64 defaultAnswerLimit = qint64(8) << 20;

    // Raises FORBIDDEN_DOMAIN when the policy refuses the address.
    OdooRpcClient(QUrl baseUrl, DomainPolicy policy, Logger& logger, RpcClientOptions options = {});
    ~OdooRpcClient();
    OdooRpcClient(const OdooRpcClient&) = delete;
    OdooRpcClient& operator=(const OdooRpcClient&) = delete;

    const QUrl& baseUrl() const { return m_baseUrl; }
    QUrl endpoint() const;

    // The answer's "result" (null when absent). The label names the call in the log; by default
    // "<service>.<method>".
    QCoro::Task<Json> call(QString service, QString method, Json args, QString logLabel = {},
                           std::optional<Millis> timeout = {}, qint64 answerLimit = defaultAnswerLimit);

    // object.execute_kw with [db, uid, secret, model, method, args, kwargs]; a missing kwargs is sent as {}.
    QCoro::Task<Json> executeKw(QString db, int64_t uid, QString secret, QString model, QString method, Json args,
                                std::optional<Json> kwargs = {}, std::optional<Millis> timeout = {},
                                qint64 answerLimit = defaultAnswerLimit);

    // common.version: the server's description; anything but an object raises NOT_ODOO.
    QCoro::Task<Json> version();
    // common.authenticate: the user id; refused credentials raise BAD_CREDENTIALS.
    QCoro::Task<int64_t> authenticate(QString db, QString login, QString secret);
    // db.list: a refusal (any non-retryable error) raises DB_LIST_DISABLED with the refusal's details.
    QCoro::Task<QStringList> listDatabases();

    // Ends the calls in flight (they fail with NETWORK) and refuses later ones the same way.
    void close();

    // The AppException for the value of an answer's "error" member.
    static AppException mapError(const Json& error);
    // The text form of a JSON value: a string as it stands, null as empty, anything else as JSON.
    static QString textForm(const Json& value);

    static QString userAgent();

private:
    QUrl m_baseUrl;
    DomainPolicy m_policy;
    Logger& m_logger;
    RpcClientOptions m_options;
    // Built once: the system trust store plus any extra CA, with the peer always verified.
    QSslConfiguration m_tls;
    std::unique_ptr<QNetworkAccessManager> m_http;
    int64_t m_nextId = 0;
};

}  // namespace corvel
