/*
 * Serves JSON-RPC over TLS on a hand-written HTTP layer, breaks chosen answers on demand, and
 * takes control requests on a path of its own. Bytes gather in a buffer per connection; readFrom
 * cuts one request out of it and handle routes it. An RPC call is logged, matched against the
 * faults, perhaps parked on a timer or in the held list, and then carried out by act. A connection
 * is busy from the moment its request is taken until respondText has written the answer, which
 * keeps answers in the order of the requests. Everything runs from event loop callbacks, so a
 * socket can vanish between two steps and has to be looked up or guarded again.
 */
#include "fake_http_server.h"

#include <signal.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace corvel::fake {

namespace {

// Applied while the blank line that ends the headers has not yet arrived; the body limit is
// checked against the announced Content-Length, before the body is collected.
constexpr qsizetype kMaxHeader = 64 * 1024;
constexpr qsizetype kMaxBody = 256 * 1024 * 1024;

// A status fault may carry any number, so an unlisted one still needs some phrase for the status
// line.
QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Status";
    }
}

QByteArray html(int status) {
    return "<!DOCTYPE html>\n<html><head><title>" + QByteArray::number(status) + " " + reason(status) +
           "</title></head><body><h1>" + reason(status) + "</h1></body></html>\n";
}

// A server listening on IPv6 can see a local IPv4 client as ::ffff:127.0.0.1. Such an address is
// converted to IPv4 before the test; others, like ::1, are tested directly.
bool isLoopback(const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).isLoopback() : address.isLoopback();
}

// Compares without an early exit, so the time taken tells nothing about the token.
bool sameToken(const QByteArray& a, const QByteArray& b) {
    // Two empty tokens do not match either, so an empty control token shuts the control path
    // instead of opening it.
    if (a.size() != b.size() || a.isEmpty()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

std::string nowStamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

}  // namespace

FakeHttpServer::FakeHttpServer(FakeModule& module, FakeFaults& faults, FakeRequestLog& log, QByteArray controlToken,
                               QObject* parent)
    : QObject(parent), m_module(module), m_faults(faults), m_log(log), m_token(std::move(controlToken)) {
    // QSslServer emits this signal once the TLS handshake is complete, so accept gets sockets that
    // are ready for plain HTTP bytes.
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, &FakeHttpServer::accept);
}

bool FakeHttpServer::listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls) {
    // Set before listening, so that the first connection already finds the certificate settings
    // and the handshake limit of ten seconds.
    m_server.setSslConfiguration(tls);
    m_server.setHandshakeTimeout(10000);
    return m_server.listen(address, port);
}

void FakeHttpServer::accept() {
    while (m_server.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
        if (!socket) {
            continue;
        }
        // The entry has to exist before readFrom can run, because readFrom ignores sockets it does
        // not find here.
        m_connections[socket] = Connection{socket, {}, false};
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The one place where a socket is deleted. The signal comes from the socket itself, so the
        // deletion is left to the event loop.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
        });
        // Data that came in before readyRead was connected raises no further signal, and a client
        // that sent its whole request at once would wait forever.
        if (socket->bytesAvailable() > 0) {
            readFrom(socket);
        }
    }
}

// Called again for each arrival of data, it starts over from the buffered bytes and returns while
// a request is incomplete. Requests sent ahead stay in the buffer while the connection is busy. A
// socket without an entry has been given up, and its late bytes are ignored.
void FakeHttpServer::readFrom(QSslSocket* socket) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
        return;
    }
    Connection& c = it->second;
    c.buffer += socket->readAll();
    while (!c.busy) {
        const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (c.buffer.size() > kMaxHeader) {
                respond(socket, 431, html(431), "text/html", false);
            }
            return;
        }
        Request request;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. "POST /jsonrpc HTTP/1.1" must give exactly three parts.
        const QList<QByteArray> lines = c.buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3) {
            respond(socket, 400, html(400), "text/html", false);
            return;
        }
        request.method = first[0];
        request.path = first[1];
        request.version = first[2];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                // Names are stored in lower case, so the lookups here use lower case too. A
                // repeated header keeps its last value.
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
        }
        // Chunked bodies are not decoded, so the end of this request cannot be found. The
        // connection is closed, since its remaining bytes could be mistaken for a new request.
        if (request.headers.count("transfer-encoding")) {
            respond(socket, 411, html(411), "text/html", false);
            return;
        }
        bool ok = true;
        // A missing length means no body. One that is not a number leaves ok false and is refused
        // below, together with negative and oversized ones.
        const qsizetype length =
            request.headers.count("content-length") ? request.headers["content-length"].toLongLong(&ok) : 0;
        if (!ok || length < 0 || length > kMaxBody) {
            respond(socket, 413, html(413), "text/html", false);
            return;
        }
        // The 4 is the blank line "\r\n\r\n". With headerEnd 100 and length 20 the body starts at
        // 104 and the request is complete at 124 bytes.
        if (c.buffer.size() < headerEnd + 4 + length) {
            return;
        }
        request.body = c.buffer.mid(headerEnd + 4, length);
        // The request leaves the buffer and busy is set before handle runs, because handle may
        // answer at once and done then clears the flag. Set afterwards, busy would stay on and
        // block the connection.
        c.buffer.remove(0, headerEnd + 4 + length);
        c.busy = true;
        handle(socket, request);
        // `c` may be gone when the answer closed the connection.
        it = m_connections.find(socket);
        if (it == m_connections.end()) {
            return;
        }
    }
}

// Lets the connection take its next request. If readFrom is still on the stack, its loop goes on
// by itself; for a call answered later from a timer or a release, the queued readFrom picks up
// what was sent ahead.
void FakeHttpServer::done(QSslSocket* socket) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
        return;
    }
    it->second.busy = false;
    if (!it->second.buffer.isEmpty()) {
        // Goes through the event loop so that readFrom does not nest inside itself for each
        // buffered request. The socket may be deleted before the timer runs, hence the guard.
        QTimer::singleShot(0, this, [this, guard = QPointer<QSslSocket>(socket)] {
            if (guard) {
                readFrom(guard.data());
            }
        });
    }
}

void FakeHttpServer::handle(QSslSocket* socket, const Request& request) {
    const auto connectionHeader =
        request.headers.count("connection") ? request.headers.at("connection").toLower() : QByteArray();
    // HTTP/1.1 keeps the connection open unless told "close"; any other version closes it unless
    // told "keep-alive".
    const bool keepAlive =
        request.version == "HTTP/1.1" ? connectionHeader != "close" : connectionHeader == "keep-alive";
    QByteArray path = request.path;
    // "/jsonrpc?x=1" is routed as "/jsonrpc".
    if (const qsizetype q = path.indexOf('?'); q >= 0) {
        path.truncate(q);
    }
    if (path == controlPath) {
        handleControl(socket, request, keepAlive);
        return;
    }
    if (path != "/jsonrpc") {
        respond(socket, 404, html(404), "text/html", keepAlive);
        return;
    }
    if (request.method != "POST") {
        respond(socket, 405, html(405), "text/html", keepAlive);
        return;
    }
    handleRpc(socket, request, keepAlive);
}

void FakeHttpServer::handleRpc(QSslSocket* socket, const Request& request, bool keepAlive) {
    // Parsing without exceptions yields a discarded value on bad JSON, which is no object and so
    // falls into the 400 below.
    Json body = Json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
    if (!body.is_object() || !body.value("params", Json()).is_object()) {
        respond(socket, 400, "<html><body><h1>Bad Request</h1><p>Invalid JSON data</p></body></html>", "text/html",
                keepAlive);
        return;
    }
    const Json id = body.value("id", Json());
    const Json& params = body["params"];
    const std::string service =
        params.value("service", Json("")).is_string() ? params["service"].get<std::string>() : "";
    const std::string method = params.value("method", Json("")).is_string() ? params["method"].get<std::string>() : "";
    const Json args = params.value("args", Json::array());

    // The name faults and the log use, and the call's own arguments without the credentials.
    std::string key = service + "." + method;
    Json entry = {{"time", nowStamp()}, {"id", id}, {"service", service}, {"method", method}};
    Json callArgs = args;
    // The arguments of execute_kw are database, uid, password, model, method, positional and
    // keyword arguments. The password at index 2 is never copied into the log entry. A
    // "submit_order" on corvel.pos.api gets just that key, while "search_read" on pos.category
    // becomes "pos.category.search_read". Five elements are needed to read the method at index 4.
    if (service == "object" && method == "execute_kw" && args.is_array() && args.size() >= 5) {
        const std::string model = args[3].is_string() ? args[3].get<std::string>() : "";
        const std::string name = args[4].is_string() ? args[4].get<std::string>() : "";
        key = model == "corvel.pos.api" ? name : model + "." + name;
        callArgs = args.size() > 5 ? args[5] : Json::array();
        entry["db"] = args[0];
        entry["uid"] = args[1];
        entry["model"] = model;
        entry["method"] = name;
        entry["args"] = callArgs;
        entry["kwargs"] = args.size() > 6 ? args[6] : Json::object();
    } else {
        Json logged = args;
        // For these two calls the password is the third argument, and it is masked in a copy; args
        // itself goes on unchanged to the module.
        if (service == "common" && (method == "authenticate" || method == "login") && logged.is_array() &&
            logged.size() > 2) {
            logged[2] = "********";
        }
        entry["args"] = logged;
        entry["kwargs"] = Json::object();
    }
    entry["label"] = key;
    // Logged before the fault is looked up, so a call that is later held, delayed, cut or refused
    // appears in the log too.
    m_log.append(std::move(entry));

    const std::optional<Fault> fault = m_faults.match(key, callArgs);
    // Cuts only the connection. The waiting call is separate and is still handled if it is held or
    // detached.
    if (fault && fault->cutMs > 0 && (fault->hold || fault->delayMs > 0)) {
        QTimer::singleShot(fault->cutMs, this, [guard = QPointer<QSslSocket>(socket)] {
            if (guard) {
                guard->abort();
            }
        });
    }
    // Tested before the delay, so a held call waits for its release and not for delayMs. The
    // closure owns copies of all it needs, because the request is gone by then. It runs act even
    // when the guard has become null.
    if (fault && fault->hold) {
        ++m_delayed;
        m_held.emplace_back(key, [=, this, guard = QPointer<QSslSocket>(socket)] {
            --m_delayed;
            act(guard.data(), fault, id, service, method, args, keepAlive);
        });
        return;
    }
    if (fault && fault->delayMs > 0) {
        ++m_delayed;
        QTimer::singleShot(fault->delayMs, this, [=, this, guard = QPointer<QSslSocket>(socket)] {
            --m_delayed;
            // Without "detached", a call whose client has left in the meantime is dropped and
            // never reaches the module.
            if (guard || fault->detached) {
                act(guard.data(), fault, id, service, method, args, keepAlive);
            }
        });
        return;
    }
    act(socket, fault, id, service, method, args, keepAlive);
}

// Has three stages: faults that replace the handling, the module call itself, and faults that
// spoil the answer afterwards. The socket may be null for a held or detached call, so each path
// that writes checks it first.
void FakeHttpServer::act(QSslSocket* socket, const std::optional<Fault>& fault, const Json& id,
                         const std::string& service, const std::string& method, const Json& args, bool keepAlive) {
    using Kind = Fault::Kind;
    // The call's own arguments, as "$arg" pointers of a result read them.
    Json callArgs = args;
    if (service == "object" && method == "execute_kw" && args.is_array()) {
        callArgs = args.size() > 5 ? args[5] : Json::array();
    }
    // An answer given in place of the real one, before or (with "after") once the server has acted.
    const auto answerInstead = [&](const Json& real) {
        // With the client gone there is no one to answer, and a kill is not carried out either.
        if (!socket) {
            return;
        }
        switch (fault->kind) {
            case Kind::kill:
                ::kill(static_cast<pid_t>(fault->pid), SIGKILL);
                socket->abort();
                return;
            case Kind::close:
                socket->abort();
                return;
            case Kind::status:
                respond(socket, fault->status, fault->body.isEmpty() ? html(fault->status) : fault->body, "text/html",
                        keepAlive);
                return;
            case Kind::body:
                // The type follows the first character: the "html" preset goes out as text/html,
                // the "json_array" preset as application/json. A status of 0 means none was given.
                respond(socket, fault->status ? fault->status : 200, fault->body,
                        fault->body.startsWith('<') ? "text/html" : "application/json", keepAlive);
                return;
            case Kind::rpcError:
                respondJson(socket, Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", fault->error}}, keepAlive);
                return;
            case Kind::refusal:
                respondJson(
                    socket,
                    Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", FakeModule::refusal(fault->code, fault->text)}},
                    keepAlive);
                return;
            case Kind::result:
                // Before the call was handled real is null, so "$answer" placeholders turn into
                // null there.
                respondJson(
                    socket,
                    Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", Fault::resolve(fault->result, callArgs, real)}},
                    keepAlive);
                return;
            default:
                return;
        }
    };
    if (fault && !fault->after) {
        switch (fault->kind) {
            case Kind::exit:
                // _Exit ends the process without destructors, exit handlers or flushing, as a
                // crash would, and at this point the module has not seen the call.
                std::_Exit(3);
            case Kind::kill:
            case Kind::close:
            case Kind::status:
            case Kind::body:
            case Kind::rpcError:
            case Kind::refusal:
            case Kind::result:
                answerInstead(Json(nullptr));
                return;
            case Kind::flood:
                if (socket) {
                    flood(socket, id, fault->size);
                }
                return;
            // The remaining kinds need the real call first and take effect further down.
            default:
                break;
        }
    }
    RpcAnswer answer;
    try {
        answer = m_module.call(service, method, args);
    } catch (const std::exception& e) {
        // The state could not be saved: nothing was confirmed, so the caller must not see a success.
        qWarning("fake_odoo: %s", e.what());
        if (socket) {
            respond(socket, 500, html(500), "text/html", keepAlive);
        }
        return;
    }
    // Comes before the check of the socket, so the process ends even when the client has already
    // left.
    if (fault && fault->kind == Kind::exitAfter) {
        std::_Exit(3);
    }
    if (!socket) {
        // The caller left while the call waited: it was handled all the same, and nobody hears the answer.
        return;
    }
    if (fault && fault->kind == Kind::closeAfter) {
        socket->abort();
        return;
    }
    if (fault && fault->after) {
        Json real = answer.ok ? answer.result : Json(nullptr);
        // A non-empty resultText holds the result as finished JSON text, so it is parsed to give
        // "$answer" pointers a tree to read. A failed call gives null.
        if (answer.ok && !answer.resultText.empty()) {
            real = Json::parse(answer.resultText);
        }
        answerInstead(real);
        return;
    }
    if (answer.ok && !answer.resultText.empty()) {
        // Patch and pad change the result and need it as a tree; otherwise the text is passed
        // through unparsed.
        if (fault && (fault->kind == Kind::patch || fault->kind == Kind::pad)) {
            answer.result = Json::parse(answer.resultText);
        } else {
            // As respondJson would write {"jsonrpc", "id", "result"}, without building the result again.
            const std::string head = "{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":";
            respondText(socket, 200, {head, answer.resultText, "}"}, "application/json", keepAlive);
            return;
        }
    }
    Json reply = {{"jsonrpc", "2.0"}, {"id", id}};
    if (answer.ok) {
        if (fault && fault->kind == Kind::patch && !fault->path.empty()) {
            const Json::json_pointer pointer(fault->path);
            // Only an existing place is replaced. Indexing with a pointer that leads nowhere could
            // create it, so the answer stays unchanged then.
            if (answer.result.contains(pointer)) {
                answer.result[pointer] = fault->result;
            }
        } else if (fault && fault->kind == Kind::patch && answer.result.is_object()) {
            // In a JSON merge patch null deletes: {"b": null} over {"a": 1, "b": 2} leaves {"a":
            // 1}. The patch is used as it stands, without resolving placeholders.
            answer.result.merge_patch(fault->result);
        } else if (fault && fault->kind == Kind::pad && answer.result.is_object()) {
            answer.result["padding"] = std::string(static_cast<size_t>(fault->size), 'x');
        }
        reply["result"] = std::move(answer.result);
    } else {
        reply["error"] = std::move(answer.error);
    }
    respondJson(socket, reply, keepAlive);
}

void FakeHttpServer::handleControl(QSslSocket* socket, const Request& request, bool keepAlive) {
    const auto token = request.headers.find(tokenHeader);
    // Checked before anything else about the request. A wrong origin, a missing token and a wrong
    // one get the same 403, and the connection is closed.
    if (!isLoopback(socket->peerAddress()) || token == request.headers.end() || !sameToken(token->second, m_token)) {
        respondJson(socket, Json{{"ok", false}, {"error", "forbidden"}}, false, 403);
        return;
    }
    if (request.method != "POST") {
        respond(socket, 405, html(405), "text/html", keepAlive);
        return;
    }
    Json body = Json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
    Json answer;
    try {
        // Bad JSON arrives here as a discarded value, which control rejects like any other invalid
        // request. Its exceptions become a 400 with their message.
        answer = control(body);
    } catch (const std::exception& e) {
        respondJson(socket, Json{{"ok", false}, {"error", e.what()}}, keepAlive, 400);
        return;
    }
    respondJson(socket, answer, keepAlive);
    if (body.is_object() && body.value("action", "") == "shutdown") {
        // The short wait gives the event loop time to send the answer before the application
        // quits.
        QTimer::singleShot(50, qApp, &QCoreApplication::quit);
    }
}

Json FakeHttpServer::control(const Json& request) {
    if (!request.is_object() || !request.value("action", Json()).is_string()) {
        throw std::invalid_argument("a control request needs \"action\"");
    }
    const std::string action = request["action"];
    if (action == "ping") {
        return Json{
            {"ok", true}, {"pid", QCoreApplication::applicationPid()}, {"port", port()}, {"delayed", m_delayed}};
    }
    if (action == "release") {
        // Every call held under the fault name (every held call when none is given), in arrival order.
        const std::string name = request.value("method", "");
        // The matching calls are taken off the list before the first one runs, so nothing a call
        // does can disturb the loop over m_held. They run here directly, so their handling is over
        // before the answer to the release is written.
        std::vector<std::function<void()>> released;
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (name.empty() || it->first == name) {
                released.push_back(std::move(it->second));
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& handle : released) {
            handle();
        }
        return Json{{"ok", true}, {"released", released.size()}};
    }
    if (action == "held") {
        Json names = Json::array();
        // One name for each waiting call, so a method held twice is listed twice. A test can poll
        // this to learn that its call has arrived.
        for (const auto& [name, handle] : m_held) {
            names.push_back(name);
        }
        return Json{{"ok", true}, {"held", names}};
    }
    if (action == "set_fault") {
        // Without a "fault" member fromJson gets null and throws, and the faults in force stay as
        // they were.
        m_faults.set(Fault::fromJson(request.value("fault", Json())));
        return Json{{"ok", true}};
    }
    if (action == "clear_fault") {
        m_faults.clear(request.value("method", ""));
        return Json{{"ok", true}};
    }
    if (action == "clear_faults") {
        m_faults.clearAll();
        return Json{{"ok", true}};
    }
    if (action == "faults") {
        return Json{{"ok", true}, {"faults", m_faults.toJson()}};
    }
    if (action == "log") {
        return Json{{"ok", true}, {"entries", m_log.entries(request.value("since", size_t{0}))}};
    }
    if (action == "state") {
        return Json{{"ok", true}, {"state", m_module.snapshot()}};
    }
    if (action == "pricing_mismatches") {
        return Json{{"ok", true}, {"mismatches", m_module.pricingMismatches()}};
    }
    if (action == "clear_log") {
        m_log.clear();
        return Json{{"ok", true}};
    }
    if (action == "terminal") {
        const std::string outcome = request.value("outcome", "");
        if (outcome != "approved" && outcome != "refused" && outcome != "pending") {
            throw std::invalid_argument("outcome must be approved, refused or pending");
        }
        m_module.setTerminalOutcome(request.value("reference", ""), outcome);
        return Json{{"ok", true}};
    }
    // Only confirms; handleControl starts the actual quitting once this answer has been written.
    if (action == "shutdown") {
        return Json{{"ok", true}};
    }
    throw std::invalid_argument("unknown action: " + action);
}

// Does not call done, so the connection stays busy and further requests on it are left in the
// buffer.
void FakeHttpServer::flood(QSslSocket* socket, const Json& id, qint64 size) {
    // Chunked, so that the client cannot know the length before it has read the bytes.
    socket->write(
        "HTTP/1.1 200 OK\r\nServer: Werkzeug/3.0.1 Python/3.11.2\r\n"
        "Content-Type: application/json; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray start =
        "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::fromStdString(id.dump()) + ",\"result\":{\"name\":\"";
    constexpr qint64 chunk = 1 << 20;
    const QByteArray filler(chunk, 'x');
    for (qint64 sent = 0; sent < size;) {
        QByteArray piece = sent == 0 ? start : QByteArray();
        // The opening text counts towards size. For 1572864 bytes the pieces are 1048576 and
        // 524288 long. If size is smaller than the opening, the difference is negative and is
        // clamped to 0, so the opening still goes out whole.
        piece += filler.left(static_cast<qsizetype>(std::max<qint64>(0, std::min(chunk, size - sent) - piece.size())));
        // Each chunk is preceded by its length in hexadecimal, as chunked encoding requires: a
        // full piece is announced as 100000.
        socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        sent += piece.size();
    }
    // No last chunk: the answer stays open until the client gives up.
}

void FakeHttpServer::respondJson(QSslSocket* socket, const Json& body, bool keepAlive, int status) {
    const std::string text = body.dump();
    respondText(socket, status, {text}, "application/json", keepAlive);
}

void FakeHttpServer::respond(QSslSocket* socket, int status, const QByteArray& body, const QByteArray& contentType,
                             bool keepAlive) {
    respondText(socket, status, {std::string_view(body.constData(), static_cast<size_t>(body.size()))}, contentType,
                keepAlive);
}

// The views must stay valid only during this call, as the socket has copied the bytes when write
// returns. The single entry point for complete answers, it also decides whether the connection
// goes on.
void FakeHttpServer::respondText(QSslSocket* socket, int status, std::initializer_list<std::string_view> body,
                                 const QByteArray& contentType, bool keepAlive) {
    // Content-Length has to cover all parts together, so they are summed before the head is
    // written: parts of 40, 1000 and 1 bytes give 1041.
    qsizetype length = 0;
    for (const std::string_view part : body) {
        length += static_cast<qsizetype>(part.size());
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n";
    head += "Server: Werkzeug/3.0.1 Python/3.11.2\r\n";
    head += "Content-Type: " + contentType + "; charset=utf-8\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // The parts go out as they are: the socket copies them once into its own buffer.
    socket->write(head);
    for (const std::string_view part : body) {
        socket->write(part.data(), static_cast<qint64>(part.size()));
    }
    if (!keepAlive) {
        // Removing the entry first makes readFrom stop its loop and ignore later bytes.
        // disconnectFromHost still sends what was written, where abort would discard it.
        m_connections.erase(socket);
        socket->disconnectFromHost();
        return;
    }
    done(socket);
}

}  // namespace corvel::fake
