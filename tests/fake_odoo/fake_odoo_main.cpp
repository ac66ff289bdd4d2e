// fake_odoo: an Odoo 18 server with the companion module, for tests. See fake_odoo_fixture.h for how tests
// drive it, and --help for the options.

#include <malloc.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include "fake_data_set.h"
#include "fake_faults.h"
#include "fake_http_server.h"
#include "fake_module.h"
#include "fake_request_log.h"
#include "fake_state_store.h"

using namespace corvel::fake;

namespace {

// The returned 2 becomes the exit code through "return failWith(...)" in main. The text goes to
// stderr, so stdout, where the READY line is printed, stays free of error messages.
int failWith(const QString& message) {
    std::fprintf(stderr, "fake_odoo: %s\n", qPrintable(message));
    return 2;
}

// fillRange counts 32-bit words, not bytes: 24 / 4 = 6 words cover the buffer exactly. The length
// must stay a multiple of 4, or the last bytes would keep uninitialised memory. The hex text is 48
// characters long.
QByteArray randomToken() {
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

}  // namespace

int main(int argc, char** argv) {
    // Every answer of a big catalogue is a few hundred kilobytes: kept on the heap rather than mapped and faulted
    // in afresh for each, they cost this server the copy only.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    // Lets up to 256 MiB of freed memory stay at the top of the heap. With a low limit, freeing
    // one big answer could give the pages back to the system and the next answer would fault them
    // in again.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("fake_odoo");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Fake Odoo 18 server with the Corvel companion module, for tests.\n"
        "The control token is read from the environment variable FAKE_ODOO_CONTROL_TOKEN; without it a random "
        "token is made and written to <state-dir>/control.token (mode 0600).");
    parser.addHelpOption();
    parser.addOptions({
        {"port", "TCP port (default 443).", "port", "443"},
        {"bind", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1"},
        {"cert", "Server certificate (PEM).", "file", FAKE_ODOO_DEFAULT_CERT},
        {"key", "Server private key (PEM).", "file", FAKE_ODOO_DEFAULT_KEY},
        {"state-dir", "Folder of the state file, the request log and the token.", "dir", "fake_odoo_state"},
        {"seed", "Seed of the generated data set (default 1).", "n", "1"},
        {"size",
         QString("Number of products, %1 to %2 (default 200).")
             .arg(corvel::fake::FakeDataSet::kMinProducts)
             .arg(corvel::fake::FakeDataSet::kMaxProducts),
         "n", "200"},
        {"db", "Database name (default corvel).", "name", "corvel"},
        {"fault", "A fault in force from the start: <method>:<kind>[=<value>][@<nth>] or a JSON object. Repeatable.",
         "fault"},
        {"no-session", "Start a fresh state without an open session."},
        {"every-config", "Every point of sale open to workstations (by default only the first)."},
        {"terminal-outcome", "Outcome of card payments: approved (default), refused or pending.", "outcome",
         "approved"},
    });
    // process() ends the program itself on --help or an unknown option, so the checks below deal
    // with values only.
    parser.process(app);

    bool ok = false;
    const int port = parser.value("port").toInt(&ok);
    // Unreadable text gives 0 with ok false. A plain 0 is refused as well, so the system is not
    // left to pick a free port.
    if (!ok || port <= 0 || port > 65535) {
        return failWith("invalid --port");
    }
    const qulonglong seed = parser.value("seed").toULongLong(&ok);
    if (!ok) {
        return failWith("invalid --seed");
    }
    const int size = parser.value("size").toInt(&ok);
    // The same two constants appear in the help text, and FakeDataSet is built further down with a
    // size already inside them.
    if (!ok || size < corvel::fake::FakeDataSet::kMinProducts || size > corvel::fake::FakeDataSet::kMaxProducts) {
        return failWith(QString("--size must be between %1 and %2")
                            .arg(corvel::fake::FakeDataSet::kMinProducts)
                            .arg(corvel::fake::FakeDataSet::kMaxProducts));
    }
    // The text must be a literal address: QHostAddress resolves no host names, so "localhost"
    // gives a null address and is refused.
    const QHostAddress address(parser.value("bind"));
    if (address.isNull()) {
        return failWith("invalid --bind");
    }
    const QString stateDir = parser.value("state-dir");
    // mkpath also succeeds when the folder exists, which a restart on the same state needs. It
    // runs before the token, the state file and the request log are placed there.
    if (!QDir().mkpath(stateDir)) {
        return failWith("cannot create " + stateDir);
    }

    QFile certFile(parser.value("cert"));
    QFile keyFile(parser.value("key"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        return failWith("cannot read the certificate or the key");
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyBytes = keyFile.readAll();
    // QSslKey must be told the algorithm, so EC is tried first and RSA when that gives a null key.
    // The bytes are kept in keyBytes because a second readAll() on the file would return nothing.
    QSslKey key(keyBytes, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        key = QSslKey(keyBytes, QSsl::Rsa, QSsl::Pem);
    }
    if (chain.isEmpty() || key.isNull()) {
        return failWith("unusable certificate or key");
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients show no certificate
    tls.setProtocol(QSsl::TlsV1_2OrLater);

    QByteArray token = qgetenv("FAKE_ODOO_CONTROL_TOKEN");
    // An empty variable counts as none. A token taken from the environment is not written to the
    // folder.
    if (token.isEmpty()) {
        token = randomToken();
        const QString tokenPath = QDir(stateDir).filePath("control.token");
        QFile tokenFile(tokenPath);
        if (!tokenFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return failWith("cannot write " + tokenPath);
        }
        // Narrowed while the file is still empty: writing first would leave the token readable for
        // a moment under the mode the file was created with.
        tokenFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        tokenFile.write(token);
        tokenFile.close();
    }

    QElapsedTimer clock;
    clock.start();
    FakeDataSet data(seed, size);
    if (parser.isSet("every-config")) {
        data.enableEveryConfig();
    }
    const qint64 generated = clock.elapsed();

    FakeStateStore store(QDir(stateDir).filePath("state.json"));
    FakeFaults faults;
    // An exception from the state file or from a --fault text ends the start with code 2 before a
    // port is opened.
    try {
        store.load();
        for (const QString& text : parser.values("fault")) {
            faults.set(Fault::fromText(text.toStdString()));
        }
    } catch (const std::exception& e) {
        return failWith(e.what());
    }
    FakeModule module(data, store, parser.value("db").toStdString());
    try {
        // Comes after store.load(), since the module works on that store. The flag is inverted:
        // without --no-session the argument is true.
        module.initialise(!parser.isSet("no-session"));
        if (parser.value("terminal-outcome") != "approved") {
            module.setTerminalOutcome("", parser.value("terminal-outcome").toStdString());
        }
    } catch (const std::exception& e) {
        return failWith(e.what());
    }
    FakeRequestLog log(QDir(stateDir).filePath("requests.jsonl"));
    // The server is declared last and so destroyed first, before the log, faults, module and store
    // it works with.
    FakeHttpServer server(module, faults, log, token);
    if (!server.listen(address, static_cast<quint16>(port), tls)) {
        return failWith("cannot listen on " + address.toString() + ":" + QString::number(port) + ": " +
                        server.errorString());
    }
    std::printf("fake_odoo listening on https://%s:%d (%d products generated in %lld ms, state in %s)\n",
                qPrintable(address.toString()), server.port(), data.productCount(), static_cast<long long>(generated),
                qPrintable(stateDir));
    std::printf("READY %d\n", server.port());
    // Output to a pipe is buffered in blocks. Without the flush, a parent process waiting for
    // READY would see nothing while exec() runs.
    std::fflush(stdout);
    return app.exec();
}
