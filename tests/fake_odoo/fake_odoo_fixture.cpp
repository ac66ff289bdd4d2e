/*
 * Runs the fake_odoo program as a child process and talks to it over HTTPS, with control requests
 * on one path and JSON-RPC calls on another. The state folder and the token are fixed in the
 * constructor and handed to each launch, so a server started again finds its earlier data and
 * accepts the same token. The process pointer is empty when no server is owned, and start()
 * replaces one that has ended. The fault, log and state methods all go through control(), which
 * throws on any reply but a 200, so a test cannot go on with a fault that was not set.
 */
#include "fake_odoo_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <stdexcept>

#include <sys/prctl.h>

namespace corvel::test {

// A folder made here belongs to m_tempDir and is removed with this object; a folder given in the
// options stays the caller's.
FakeOdoo::FakeOdoo(FakeOdooOptions options) : m_options(std::move(options)) {
    if (m_options.stateDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        m_stateDir = m_tempDir->path();
    } else {
        m_stateDir = m_options.stateDir;
    }
    // Two random uuids of 32 hex digits each make a token of 64 characters, plain ASCII that fits
    // in both an environment variable and a header.
    m_token = QUuid::createUuid().toByteArray(QUuid::Id128) + QUuid::createUuid().toByteArray(QUuid::Id128);
}

// The server is ended first, so it no longer writes to the temporary folder when that is removed.
FakeOdoo::~FakeOdoo() {
    kill();
}

QString FakeOdoo::caFile() {
    return QStringLiteral(FAKE_ODOO_CA_FILE);
}

QString FakeOdoo::executable() {
    // A long run may keep its own copy, so that a build meanwhile does not pull the program from under it.
    const QString copy = qEnvironmentVariable("CORVEL_FAKE_ODOO");
    return copy.isEmpty() ? QStringLiteral(FAKE_ODOO_EXECUTABLE) : copy;
}

QSslConfiguration FakeOdoo::clientTls() {
    return FakeHttpsClient::trusting(caFile());
}

QString FakeOdoo::baseUrl() const {
    return m_options.port == 443 ? QStringLiteral("https://localhost")
                                 : QStringLiteral("https://localhost:%1").arg(m_options.port);
}

void FakeOdoo::start() {
    if (isRunning()) {
        return;
    }
    // The port may be held for a while by a server of another test run on this machine (the ctest lock only
    // orders the tests of one run): wait for it rather than fail.
    QDeadlineTimer portDeadline(120000);
    while (true) {
        const QByteArray err = launch();
        if (err.isEmpty()) {
            return;
        }
        // Only an error holding "cannot listen" is tried again, every 250 ms for up to 120 s. Any
        // other error throws at once. The text has to match what the server prints on stderr.
        if (!err.contains("cannot listen") || portDeadline.hasExpired()) {
            throw std::runtime_error("fake_odoo did not come up: " + err.toStdString());
        }
        QThread::msleep(250);
    }
}

// Makes one attempt and leaves m_process set only on success; each failure path resets it, so
// isRunning() is false afterwards.
QByteArray FakeOdoo::launch() {
    m_process = std::make_unique<QProcess>();
    // The environment set on the process replaces the inherited one, so it starts from a copy of
    // the system's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FAKE_ODOO_CONTROL_TOKEN", QString::fromLatin1(m_token));
    m_process->setProcessEnvironment(env);
    // stdout is searched for the ready mark and stderr is kept as the reason for a failure, so the
    // two must not be merged.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // A test binary that crashes must not leave a server holding the port for the next tests.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QStringList args = {"--port=" + QString::number(m_options.port), "--state-dir=" + m_stateDir,
                        "--seed=" + QString::number(m_options.seed), "--size=" + QString::number(m_options.size)};
    args += m_options.extraArgs;
    m_process->start(executable(), args);
    if (!m_process->waitForStarted(10000)) {
        // The text is copied before the reset, which destroys the process object that holds it.
        const QByteArray error = "not started: " + m_process->errorString().toUtf8();
        m_process.reset();
        return error;
    }
    QByteArray output;
    QDeadlineTimer deadline(30000);
    // Output is gathered across reads because the mark may arrive split, for example "REA" and
    // then "DY ".
    while (!output.contains("READY ")) {
        if (m_process->state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_process->kill();
            m_process->waitForFinished(5000);
            // Read after the process has ended, so that its last words are included.
            QByteArray err = m_process->readAllStandardError();
            if (err.isEmpty()) {
                // An empty result means success to start(), so a silent failure needs some text.
                err = "no answer";
            }
            m_process.reset();
            return err;
        }
        // Waits at most 100 ms at a time, so that an early exit or the 30 s deadline is noticed
        // soon.
        m_process->waitForReadyRead(100);
        output += m_process->readAllStandardOutput();
    }
    return {};
}

void FakeOdoo::kill() {
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
        m_process.reset();
    }
}

// Allows 10 s for an orderly end after SIGTERM, then falls back to SIGKILL so that the port is not
// left taken.
void FakeOdoo::stop() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

void FakeOdoo::restart() {
    kill();
    start();
}

bool FakeOdoo::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

// Having no process counts as ended. On a timeout the process is kept and still runs, so the
// caller can wait again or kill it.
bool FakeOdoo::waitForExit(int ms) {
    if (!m_process) {
        return true;
    }
    if (m_process->state() == QProcess::NotRunning || m_process->waitForFinished(ms)) {
        m_process.reset();
        return true;
    }
    return false;
}

HttpReply FakeOdoo::post(const QByteArray& path, const QByteArray& body,
                         const QList<std::pair<QByteArray, QByteArray>>& headers, int timeoutMs) {
    // The address the server listens on, not "localhost": that name may reach another server on ::1.
    FakeHttpsClient client("127.0.0.1", m_options.port, caFile());
    return client.post(path, body, headers, timeoutMs);
}

FakeJson FakeOdoo::control(const FakeJson& request) {
    const HttpReply reply =
        post("/fake-odoo/control", QByteArray::fromStdString(request.dump()), {{"X-Fake-Odoo-Token", m_token}});
    // A refusal by the server and a request that got no answer both end here; the message joins
    // the body and the transport error to cover either.
    if (reply.status != 200) {
        throw std::runtime_error("control request refused: HTTP " + std::to_string(reply.status) + " " +
                                 reply.body.toStdString() + reply.error.toStdString());
    }
    return FakeJson::parse(reply.body.toStdString());
}

void FakeOdoo::setFault(const FakeJson& fault) {
    control({{"action", "set_fault"}, {"fault", fault}});
}

int FakeOdoo::release(const std::string& method) {
    return control({{"action", "release"}, {"method", method}})["released"].get<int>();
}

std::vector<std::string> FakeOdoo::held() {
    std::vector<std::string> names;
    const FakeJson answer = control({{"action", "held"}});
    for (const FakeJson& name : answer["held"]) {
        names.push_back(name.get<std::string>());
    }
    return names;
}

void FakeOdoo::clearFault(const std::string& method) {
    control({{"action", "clear_fault"}, {"method", method}});
}

void FakeOdoo::clearFaults() {
    control({{"action", "clear_faults"}});
}

FakeJson FakeOdoo::requestLog(size_t since) {
    return control({{"action", "log"}, {"since", since}})["entries"];
}

// Fetches the whole log and filters it here, so the entries keep their order of arrival.
FakeJson FakeOdoo::requests(const std::string& label) {
    FakeJson list = FakeJson::array();
    for (const auto& e : requestLog()) {
        if (e["label"] == label) {
            list.push_back(e);
        }
    }
    return list;
}

void FakeOdoo::clearLog() {
    control({{"action", "clear_log"}});
}

FakeJson FakeOdoo::pricingMismatches() {
    return control({{"action", "pricing_mismatches"}})["mismatches"];
}

// Needs no running server. A file that is missing or cannot be opened gives an empty array.
FakeJson FakeOdoo::requestLogFile() const {
    FakeJson list = FakeJson::array();
    QFile file(m_stateDir + "/requests.jsonl");
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.isEmpty()) {
                // A line that is not whole JSON, such as one cut short by a crash, is added as a
                // discarded value instead of throwing.
                list.push_back(FakeJson::parse(line.toStdString(), nullptr, false));
            }
        }
    }
    return list;
}

void FakeOdoo::setTerminalOutcome(const std::string& reference, const std::string& outcome) {
    control({{"action", "terminal"}, {"reference", reference}, {"outcome", outcome}});
}

// A JSON-RPC error comes back with HTTP 200 and is returned like any reply, so callers must look
// for "error" themselves. Ids count up from 1 and go on across restarts.
FakeJson FakeOdoo::call(const std::string& service, const std::string& method, const FakeJson& args) {
    const FakeJson body = {{"jsonrpc", "2.0"},
                           {"method", "call"},
                           {"id", ++m_rpcId},
                           {"params", {{"service", service}, {"method", method}, {"args", args}}}};
    const HttpReply reply = post("/jsonrpc", QByteArray::fromStdString(body.dump()));
    if (!reply.ok()) {
        throw std::runtime_error("no answer from fake_odoo: " + reply.error.toStdString());
    }
    if (reply.status != 200) {
        throw std::runtime_error("fake_odoo answered HTTP " + std::to_string(reply.status));
    }
    return FakeJson::parse(reply.body.toStdString());
}

FakeJson FakeOdoo::executeKw(const std::string& method, const FakeJson& args, const FakeJson& kwargs,
                             const std::string& model) {
    // The order is fixed by position, and args stays a nested array within the outer list.
    return call("object", "execute_kw", {db, uid, password, model, method, args, kwargs});
}

}  // namespace corvel::test
