#include "data/rpc/odoo_rpc_client.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <QElapsedTimer>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/json_read.h"
#include "core/json_text.h"
#include "data/rpc/rpc_reply_wait.h"
#include "data/rpc/server_answer.h"
#include "data/rpc/system_ca_bundle.h"

namespace corvel {

namespace {

constexpr OdooRpcClient::Millis versionTimeout{10000};
constexpr OdooRpcClient::Millis databaseListTimeout{15000};
// Answers from this size on (a page of products, a batch of images) are read on a pool thread: reading them takes
// a millisecond or more, which the interface thread, and the other answers arriving meanwhile, need more. Smaller
// ones (a page of stock) are read here: the trip to the pool and back would cost a call waited on alone more than
// it saves.
constexpr qsizetype kPooledParseBytes = 128 * 1024;

// A jar that never keeps nor sends a cookie: every call carries its own credentials.
class NoCookieJar final : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The request body, readable once and never rewound. Qt sends a request again on its own when the connection
// drops before the answer, provided it can rewind the body; this one it cannot, so the call fails instead of
// reaching the server twice (cash moves, sessions, refunds must not be doubled; the caller decides on a retry).
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 count = std::min<qint64>(max, m_data.size() - m_read);
        if (count <= 0)
            return -1;
        std::memcpy(out, m_data.constData() + m_read, static_cast<size_t>(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

QString firstLine(const QString& text) {
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

enum class FailureKind { tls, socket, client, protocol, httpStatus };

// How Qt's reply errors fall into the rows of the failure table. An HTTP error status with its headers read is
// not a transport failure: the status rules decide it. Qt files a few statuses outside its content and server
// ranges (400 and 418 as invalid operations, 407 as a proxy error); they are still the server's answer.
FailureKind classify(QNetworkReply::NetworkError error, const QVariant& status) {
    const int code = static_cast<int>(error);
    if (error == QNetworkReply::SslHandshakeFailedError)
        return FailureKind::tls;
    const bool hasStatus = status.isValid();
    const bool contentOrServer = (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
    const bool otherStatusError = hasStatus && status.toInt() >= 400 &&
                                  (error == QNetworkReply::ProtocolInvalidOperationError ||
                                   error == QNetworkReply::ProxyAuthenticationRequiredError);
    if (hasStatus && (error == QNetworkReply::NoError || contentOrServer || otherStatusError))
        return FailureKind::httpStatus;
    // With no answer read, this is Qt's word for a connection closed that it could not send the body on again
    // (with an answer, a 307 or 308 it would have followed).
    if (error == QNetworkReply::ContentReSendError)
        return FailureKind::socket;
    if (error == QNetworkReply::TooManyRedirectsError || error == QNetworkReply::InsecureRedirectError ||
        (code >= 301 && code <= 399))
        return FailureKind::protocol;
    if (error == QNetworkReply::OperationCanceledError)
        return FailureKind::client;
    if ((code >= 1 && code <= 99) || (code >= 101 && code <= 199))
        return FailureKind::socket;
    return FailureKind::client;
}

}  // namespace

OdooRpcClient::OdooRpcClient(QUrl baseUrl, DomainPolicy policy, Logger& logger, RpcClientOptions options)
    : m_baseUrl(std::move(baseUrl)), m_policy(std::move(policy)), m_logger(logger), m_options(std::move(options)) {
    if (!m_policy.isAllowedUri(m_baseUrl))
        throw AppException(ErrorCode::forbiddenDomain);
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_options.extraCaCertificates.isEmpty())
        m_tls.setCaCertificates(SystemCaBundle::certificates() + m_options.extraCaCertificates);
    m_http = std::make_unique<QNetworkAccessManager>();
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_http->setCookieJar(new NoCookieJar);
    m_http->setStrictTransportSecurityEnabled(false);
}

OdooRpcClient::~OdooRpcClient() {
    close();
}

QUrl OdooRpcClient::endpoint() const {
    QUrl url = m_baseUrl;
    url.setPath(QString::fromLatin1("/jsonrpc"));
    return url;
}

QString OdooRpcClient::userAgent() {
    return QString::fromLatin1("CorvelPOS/" CORVEL_VERSION " (Windows)");
}

void OdooRpcClient::close() {
    if (!m_http)
        return;
    const auto replies = m_http->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies)
        reply->abort();
    m_http.reset();
}

QCoro::Task<Json> OdooRpcClient::call(QString service, QString method, Json args, QString logLabel,
                                      std::optional<Millis> timeout, qint64 answerLimit) {
    const QUrl url = endpoint();
    if (!m_policy.isAllowedUri(url))
        throw AppException(ErrorCode::forbiddenDomain);

    const int64_t id = ++m_nextId;
    Json params = Json::object();
    params["service"] = service.toStdString();
    params["method"] = method.toStdString();
    params["args"] = std::move(args);
    Json body = Json::object();
    body["jsonrpc"] = "2.0";
    body["method"] = "call";
    body["id"] = id;
    body["params"] = std::move(params);

    const QString label = logLabel.isEmpty() ? service + QLatin1Char('.') + method : logLabel;
    const QString prefix = QString::fromLatin1("RPC ") + label;
    // The wait below may outlive this client; from here on only locals are used.
    Logger& log = m_logger;
    QElapsedTimer watch;
    watch.start();
    auto ms = [&watch] { return QString::number(watch.elapsed()); };

    if (!m_http) {
        const QString message = QString::fromLatin1("client closed");
        log.warning(prefix + QString::fromLatin1(" client error: ") + message);
        throw AppException(ErrorCode::network, message, true);
    }

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", userAgent().toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setSslConfiguration(m_tls);

    const QByteArray payload = QByteArray::fromStdString(body.dump());
    // A known length lets Qt stream the body instead of copying it into a buffer it could rewind.
    request.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* upload = new OneShotBody(payload);
    QNetworkReply* sent = m_http->post(request, upload);
    upload->setParent(sent);
    const Millis callTimeout = timeout.value_or(defaultTimeout);
    Millis allowed =
        m_options.timeoutScale == 1.0
            ? callTimeout
            : std::max(Millis(1), Millis(static_cast<Millis::rep>(static_cast<double>(callTimeout.count()) *
                                                                  m_options.timeoutScale)));
    if (m_options.callTimeoutCap && *m_options.callTimeoutCap < allowed) {
        allowed = *m_options.callTimeoutCap;
    }
    RpcReplyWait wait(sent, allowed, m_options.connectTimeout, answerLimit);
    auto settled = qCoro(&wait, &RpcReplyWait::settled);
    co_await settled;

    QNetworkReply* late = wait.reply();
    switch (wait.outcome()) {
        case RpcReplyWait::Outcome::timedOut:
            // The request goes on; its answer, when it comes, is dropped as it arrives.
            if (late) {
                if (late->isFinished()) {
                    late->deleteLater();
                } else {
                    QObject::connect(late, &QNetworkReply::readyRead, late,
                                     [late] { late->skip(late->bytesAvailable()); });
                    QObject::connect(late, &QNetworkReply::finished, late, &QObject::deleteLater);
                }
            }
            log.warning(prefix + QString::fromLatin1(" timeout after ") + ms() + QString::fromLatin1(" ms"));
            throw AppException(ErrorCode::timeout, {}, true);
        case RpcReplyWait::Outcome::connectTimedOut: {
            if (late) {
                late->abort();
                late->deleteLater();
            }
            const QString message = QString::fromLatin1("Connection timed out");
            log.warning(prefix + QString::fromLatin1(" network error: ") + message);
            throw AppException(ErrorCode::network, message, true);
        }
        case RpcReplyWait::Outcome::tooLarge: {
            if (late)
                late->deleteLater();
            const QString message = QString::fromLatin1("answer larger than ") + QString::number(answerLimit) +
                                    QString::fromLatin1(" bytes");
            log.warning(prefix + QString::fromLatin1(" refused: ") + message);
            throw AppException(ErrorCode::notOdoo, message);
        }
        case RpcReplyWait::Outcome::finished:
            if (late)
                break;
            [[fallthrough]];
        case RpcReplyWait::Outcome::closed:
        case RpcReplyWait::Outcome::pending: {
            const QString message = QString::fromLatin1("client closed");
            log.warning(prefix + QString::fromLatin1(" client error: ") + message);
            throw AppException(ErrorCode::network, message, true);
        }
    }

    std::unique_ptr<QNetworkReply, DeleteLater> reply(late);
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    switch (classify(error, statusValue)) {
        case FailureKind::tls:
            log.error(prefix + QString::fromLatin1(" TLS failure"), reply->errorString());
            throw AppException(ErrorCode::certificate, reply->errorString());
        case FailureKind::socket: {
            // Qt has no text of its own for a closed connection it did not resend.
            const QString message = error == QNetworkReply::ContentReSendError
                                        ? QString::fromLatin1("Connection closed")
                                        : reply->errorString();
            log.warning(prefix + QString::fromLatin1(" network error: ") + message);
            throw AppException(ErrorCode::network, message, true);
        }
        case FailureKind::protocol:
            log.warning(prefix + QString::fromLatin1(" HTTP error: ") + reply->errorString());
            throw AppException(ErrorCode::network, reply->errorString(), true);
        case FailureKind::client: {
            const QString message = error == QNetworkReply::OperationCanceledError
                                        ? QString::fromLatin1("client closed")
                                        : reply->errorString();
            log.warning(prefix + QString::fromLatin1(" client error: ") + message);
            throw AppException(ErrorCode::network, message, true);
        }
        case FailureKind::httpStatus:
            break;
    }

    const int status = statusValue.toInt();
    const QString statusText = QString::fromLatin1("HTTP ") + QString::number(status);
    if (status == 404)
        throw AppException(ErrorCode::notOdoo, statusText);
    if (status >= 500) {
        log.warning(prefix + QLatin1Char(' ') + statusText);
        throw AppException(ErrorCode::serverError, statusText, status >= 502);
    }
    if (status != 200)
        throw AppException(ErrorCode::notOdoo, statusText);

    QByteArray bytes = wait.takeAnswer();
    // The reply belongs to the client's network manager, which may go with the client while the answer is read.
    reply.reset();
    std::optional<Json> parsed;
    if (bytes.size() < kPooledParseBytes) {
        parsed = JsonText::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    } else {
        QFuture<std::optional<Json>> parsing = QtConcurrent::run([text = std::move(bytes)] {
            return JsonText::parse(std::string_view(text.constData(), size_t(text.size())));
        });
        co_await qCoro(parsing).waitForFinished();
        parsed = parsing.takeResult();
    }
    if (!parsed)
        throw AppException(ErrorCode::notOdoo, QString::fromLatin1("invalid JSON"));
    Json answer = std::move(*parsed);
    if (!answer.is_object())
        throw AppException(ErrorCode::notOdoo, QString::fromLatin1("invalid JSON-RPC"));

    const auto errorMember = answer.find("error");
    if (errorMember != answer.end() && !errorMember->is_null()) {
        AppException mapped = mapError(*errorMember);
        log.warning(prefix + QString::fromLatin1(" failed in ") + ms() + QString::fromLatin1(" ms: ") + mapped.code());
        throw mapped;
    }
    log.debug(prefix + QString::fromLatin1(" ok in ") + ms() + QString::fromLatin1(" ms"));
    const auto result = answer.find("result");
    co_return result == answer.end() ? Json() : std::move(*result);
}

QCoro::Task<Json> OdooRpcClient::executeKw(QString db, int64_t uid, QString secret, QString model, QString method,
                                           Json args, std::optional<Json> kwargs, std::optional<Millis> timeout,
                                           qint64 answerLimit) {
    const QString label = model + QLatin1Char('.') + method;
    Json callArgs = Json::array();
    callArgs.push_back(db.toStdString());
    callArgs.push_back(uid);
    callArgs.push_back(secret.toStdString());
    callArgs.push_back(model.toStdString());
    callArgs.push_back(method.toStdString());
    callArgs.push_back(std::move(args));
    callArgs.push_back(kwargs ? std::move(*kwargs) : Json::object());
    auto pending = call(QString::fromLatin1("object"), QString::fromLatin1("execute_kw"), std::move(callArgs), label,
                        timeout, answerLimit);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> OdooRpcClient::version() {
    auto pending =
        call(QString::fromLatin1("common"), QString::fromLatin1("version"), Json::array(), {}, versionTimeout);
    Json answer = co_await std::move(pending);
    if (!answer.is_object())
        throw AppException(ErrorCode::notOdoo);
    co_return answer;
}

QCoro::Task<int64_t> OdooRpcClient::authenticate(QString db, QString login, QString secret) {
    Json args = Json::array({db.toStdString(), login.toStdString(), secret.toStdString(), Json::object()});
    auto pending = call(QString::fromLatin1("common"), QString::fromLatin1("authenticate"), std::move(args),
                        QString::fromLatin1("common.authenticate"));
    const Json answer = co_await std::move(pending);
    if (answer.is_number_unsigned() && answer.get<uint64_t>() > 0 && answer.get<uint64_t>() <= uint64_t(INT64_MAX))
        co_return static_cast<int64_t>(answer.get<uint64_t>());
    if (answer.is_number_integer() && answer.get<int64_t>() > 0)
        co_return answer.get<int64_t>();
    // Odoo refuses a login with false (or an AccessDenied error, read with the other errors). Any other answer is a
    // garbled one: taken as a refusal it would stop the till signing in with its unsent sales until someone types
    // the password again, so it counts as a server that did not answer properly and the next beat asks again.
    if (answer.is_boolean() && !answer.get<bool>())
        throw AppException(ErrorCode::badCredentials);
    throw AppException(QString::fromLatin1(ErrorCode::badAnswer),
                       QStringLiteral("common.authenticate: the answer is not a user id"), true);
}

QCoro::Task<QStringList> OdooRpcClient::listDatabases() {
    Json answer;
    try {
        auto pending =
            call(QString::fromLatin1("db"), QString::fromLatin1("list"), Json::array(), {}, databaseListTimeout);
        answer = co_await std::move(pending);
    } catch (const AppException& error) {
        if (error.retryable())
            throw;
        throw AppException(ErrorCode::dbListDisabled, error.details());
    }
    if (!answer.is_array())
        throw ServerAnswer::fault(QStringLiteral("db.list"), QStringLiteral("the answer is not a list"));
    QStringList names;
    for (const Json& element : answer)
        names.append(textForm(element));
    co_return names;
}

QString OdooRpcClient::textForm(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

AppException OdooRpcClient::mapError(const Json& error) {
    static const Json empty = Json::object();
    const Json* dataMember = error.is_object() ? JsonRead::member(error, "data") : nullptr;
    const Json& data = dataMember && dataMember->is_object() ? *dataMember : empty;

    const Json* nameMember = JsonRead::member(data, "name");
    const QString name = nameMember ? textForm(*nameMember) : QString();

    const Json* messageMember = JsonRead::member(data, "message");
    if (!messageMember || messageMember->is_null())
        messageMember = error.is_object() ? JsonRead::member(error, "message") : nullptr;
    const QString message = messageMember ? textForm(*messageMember) : QString();

    static const QRegularExpression moduleRefusal(
        QString::fromLatin1("^\\[CORVEL:([A-Z_]+)\\]\\s*(.*)$"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = moduleRefusal.match(message);
    if (match.hasMatch())
        return AppException(QLatin1String(ErrorCode::modulePrefix) + match.captured(1), match.captured(2));

    const Json* code = error.is_object() ? JsonRead::member(error, "code") : nullptr;
    if (code && code->is_number() && code->get<double>() == 100.0)
        return AppException(ErrorCode::sessionExpired, message);
    if (name.contains(QString::fromLatin1("AccessDenied")))
        return AppException(ErrorCode::badCredentials, message);
    if (name.contains(QString::fromLatin1("OperationalError")) &&
        message.contains(QString::fromLatin1("does not exist")))
        return AppException(ErrorCode::databaseNotFound, message);
    if (name.contains(QString::fromLatin1("AccessError")))
        return AppException(ErrorCode::accessDenied, firstLine(message));
    if (message.contains(QString::fromLatin1("corvel.pos.api doesn't exist")))
        return AppException(ErrorCode::moduleMissing, message);
    if (name.contains(QString::fromLatin1("AttributeError")) && message.contains(QString::fromLatin1("corvel.pos.api")))
        return AppException(ErrorCode::moduleOutdated, message);
    if (name.contains(QString::fromLatin1("UserError")) || name.contains(QString::fromLatin1("ValidationError")))
        return AppException(ErrorCode::serverError, message);
    return AppException(ErrorCode::serverError, firstLine(message.isEmpty() ? name : message));
}

}  // namespace corvel
