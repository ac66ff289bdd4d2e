#pragma once

#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_https_client.h"

namespace corvel::test {

using FakeJson = nlohmann::ordered_json;

struct FakeOdooOptions {
    quint16 port = 443;
    quint64 seed = 1;
    int size = 200;         // products, 10 to 300,000
    QStringList extraArgs;  // more command-line options, e.g. "--fault=submit_order:close", "--no-session"
    QString stateDir;       // empty: a temporary folder owned by the fixture, kept across restarts
};

// Runs the fake Odoo server (the fake_odoo executable) for a test: start, kill -9, restart with the same state,
// faults and the request log through the control request, and the test CA to trust.
//
//   corvel::test::FakeOdoo odoo;              // tests using it need RESOURCE_LOCK port443
//   odoo.start();                             // returns once the server listens
//   odoo.setFault({{"method", "submit_order"}, {"kind", "close"}, {"nth", 1}});
//   ... client under test calls https://localhost/jsonrpc, trusting FakeOdoo::caFile() ...
//   auto calls = odoo.requests("submit_order");
//   odoo.kill(); odoo.start();               // or odoo.restart()
class FakeOdoo {
public:
    static constexpr const char* db = "corvel";
    static constexpr const char* login = "admin";  // a point-of-sale manager
    static constexpr const char* password = "admin";
    static constexpr int uid = 2;
    static constexpr const char* cashierLogin = "caisse";  // a point-of-sale user (uid 6), not a manager
    static constexpr const char* cashierPassword = "caisse";
    static constexpr const char* otherLogin = "compta";  // not a point-of-sale user (uid 7)
    static constexpr const char* otherPassword = "compta";

    explicit FakeOdoo(FakeOdooOptions options = {});
    ~FakeOdoo();
    FakeOdoo(const FakeOdoo&) = delete;
    FakeOdoo& operator=(const FakeOdoo&) = delete;

    // Starts the server and waits until it listens; throws std::runtime_error when it does not come up.
    void start();
    // SIGKILL, as a crash: nothing is flushed or saved beyond what the server already wrote.
    void kill();
    // SIGTERM and wait.
    void stop();
    // kill() then start() on the same state folder.
    void restart();
    bool isRunning() const;
    // Waits for the process to end by itself (an "exit" fault); true when it did.
    bool waitForExit(int ms = 10000);

    static QString caFile();
    // The fake_odoo program of this build, or the one CORVEL_FAKE_ODOO names.
    static QString executable();
    // The client trust settings for this server: the system's defaults plus the test CA.
    static QSslConfiguration clientTls();
    QString baseUrl() const;  // "https://localhost" (with the port when it is not 443)
    QString stateDir() const { return m_stateDir; }
    quint16 port() const { return m_options.port; }
    QByteArray controlToken() const { return m_token; }

    // Control requests; a refused or failed request throws std::runtime_error.
    FakeJson control(const FakeJson& request);
    // A fault object: {"method", "kind", optional "delay_ms", "status", "body" (text or preset "html",
    // "json_array", "invalid_utf8", "empty"), "error" (object or preset "session_expired", "access_denied",
    // "database_not_found", "access_error", "module_missing", "module_outdated", "validation_error",
    // "user_error", "server_error"), "code"/"text" (refusal), "result" (result/patch), "path" (a JSON pointer for
    // patch: the value there becomes "result"), "size" (bytes of a flood or a pad), "nth", "times", "uuid", "hold",
    // "cut_ms"}.
    // Kinds: delay, status, body, rpc_error, refusal, result, patch, close, close_after, exit, exit_after, flood
    // (an answer of unknown length that never ends), pad (the real answer made "size" bytes longer).
    void setFault(const FakeJson& fault);
    // Handles every call a fault with "hold" keeps waiting under that fault name (every held call when empty);
    // returns how many. "cut_ms" with "hold" (or a delay) closes the caller's connection while the call waits.
    int release(const std::string& method = std::string());
    // The fault names of the calls held now, in arrival order.
    std::vector<std::string> held();
    void clearFault(const std::string& method);
    void clearFaults();
    // Calls received by this run of the server ({"seq", "time", "label", "service", "method", "args", "kwargs",
    // ...}); `label` is the fault name of the call ("submit_order", "common.version").
    FakeJson requestLog(size_t since = 0);
    FakeJson requests(const std::string& label);
    void clearLog();
    // The sales whose total from the till differed from the server's, kept across restarts (empty when all
    // agreed); see FakeModule::pricingMismatches.
    FakeJson pricingMismatches();
    // Every call since the state folder was made, across restarts and crashes (read from the log file).
    FakeJson requestLogFile() const;
    // "approved", "refused" or "pending" for the card-terminal payment `reference` (empty: every reference).
    void setTerminalOutcome(const std::string& reference, const std::string& outcome);

    // Plain JSON-RPC over a fresh connection: the whole reply object; throws when no answer came.
    FakeJson call(const std::string& service, const std::string& method, const FakeJson& args);
    FakeJson executeKw(const std::string& method, const FakeJson& args, const FakeJson& kwargs = FakeJson::object(),
                       const std::string& model = "corvel.pos.api");
    HttpReply post(const QByteArray& path, const QByteArray& body,
                   const QList<std::pair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 30000);

private:
    QByteArray launch();  // empty when the server is up, else why not

    FakeOdooOptions m_options;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_stateDir;
    QByteArray m_token;
    std::unique_ptr<QProcess> m_process;
    int m_rpcId = 0;
};

}  // namespace corvel::test
