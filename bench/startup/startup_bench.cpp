// Timed run: fills a support folder with a point of sale of 100,000 cached products (synchronised once from the
// fake server, without images) and a remembered connection, then starts corvel_pos offscreen several times and
// reports the time from process start to the first painted frame and to the sale-ready state (the catalogue
// loaded and the cashier screen up), with the processor time the program had used by then (all its threads): on
// a busy till the wall time depends on the other programs, the processor time does not. Needs port 443 (run it
// alone, as root or in a private network namespace).
//
//   bench_startup [--size N] [--runs N] [--support DIR] [--pos PROGRAM]
//   (DIR is kept; filled only when it has no database. PROGRAM: another build of corvel_pos to time.)

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/clock.h"
#include "core/domain_policy.h"
#include "core/logger.h"
#include "core/usable_cpus.h"
#include "core/windows_secret_store.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/odoo_credentials.h"
#include "data/rpc/odoo_rpc_client.h"
#include "data/rpc/rpc_client_options.h"
#include "data/store/local_store.h"
#include "data/store/sqlite_store.h"
#include "data/store/store_time.h"
#include "data/sync/sync_service.h"
#include "fake_odoo_fixture.h"
#include "platform/platform_paths.h"
#include "state/app_controller.h"

using namespace corvel;

namespace {

constexpr int64_t kCfg = 1;

QCoro::Task<void> fillSupportFolder(const QString& supportDir, const test::FakeOdoo& odoo) {
    SystemClock clock;
    NullLogger logger;
    RpcClientOptions options;
    options.extraCaCertificates = RpcClientOptions::loadCaFile(test::FakeOdoo::caFile(), logger);
    const QUrl url(odoo.baseUrl());
    auto client = std::make_shared<OdooRpcClient>(url, DomainPolicy(), logger, options);
    OdooCredentials credentials(url, QString::fromLatin1(test::FakeOdoo::db),
                                QString::fromLatin1(test::FakeOdoo::login),
                                QString::fromLatin1(test::FakeOdoo::password));
    const CorvelConnection connection = co_await CorvelApi::connect(client, std::move(credentials));
    std::unique_ptr<SqliteStore> store = co_await SqliteStore::open(supportDir + "/corvel_pos.db", &clock);
    SyncService sync(*store, logger, clock);
    const Json boot = co_await connection.api->loadBootstrap(kCfg);
    LocalStore local(*store);
    QFuture<void> bootStored = local.setJson(SyncService::bootKey(kCfg), boot);
    co_await bootStored;
    co_await sync.syncProducts(connection.api, kCfg, true);
    co_await sync.syncStock(connection.api, kCfg);
    co_await sync.syncPartners(connection.api, kCfg);
    QFuture<void> stamped =
        store->setValue(SyncService::lastSyncKey(kCfg), QString::fromStdString(StoreTime::format(clock.nowUtc())));
    co_await stamped;

    WindowsSecretStore secrets(PlatformPaths(supportDir, supportDir), logger);
    const std::pair<const char*, QString> saved[] = {
        {AppController::keyUrl, odoo.baseUrl()},
        {AppController::keyDb, QString::fromLatin1(test::FakeOdoo::db)},
        {AppController::keyLogin, QString::fromLatin1(test::FakeOdoo::login)},
        {AppController::keyAuthMethod, QStringLiteral("password")},
        {AppController::keyRememberSecret, QStringLiteral("1")},
        {AppController::keySecret, QString::fromLatin1(test::FakeOdoo::password)},
        {AppController::keyConfigId, QString::number(kCfg)},
    };
    for (const auto& [key, value] : saved) {
        co_await secrets.write(QString::fromLatin1(key), value);
    }
}

struct Run {
    double firstFrameMs = -1;
    double saleReadyMs = -1;
    double saleReadyCpuMs = -1;
    double saleReadyRssMb = -1;
    // From the program's own trace, when it writes them: the system's part of the processor time, and the page
    // faults (fresh memory costs more in faults than in writing it, on a virtual machine most of all).
    double saleReadySystemMs = -1;
    double saleReadyFaults = -1;
};

// The processor time of a running process (user and system, all threads), from its stat file; -1 when it cannot
// be read. For a program that does not write its own in its trace.
double cpuMilliseconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces, in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The resident memory of a running process, from its status file; -1 when it cannot be read.
double residentMegabytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

Run startOnce(const QString& supportDir, const QString& program) {
    QProcess pos;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("CORVEL_SUPPORT_DIR", supportDir);
    env.insert("CORVEL_ALLOWED_DOMAIN", "localhost");
    env.insert("CORVEL_CA_FILE", test::FakeOdoo::caFile());
    env.insert("CORVEL_TRACE_STARTUP", "1");
    pos.setProcessEnvironment(env);
    Run run;
    QElapsedTimer timer;
    timer.start();
    pos.start(program, {});
    QByteArray pending;
    const QDeadlineTimer deadline(60000);
    while (run.saleReadyMs < 0 && !deadline.hasExpired() && pos.state() != QProcess::NotRunning) {
        pos.setReadChannel(QProcess::StandardError);
        pos.waitForReadyRead(20);
        pending += pos.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const double now = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            if (line.startsWith("corvel-trace first-frame")) {
                run.firstFrameMs = now;
            } else if (line.startsWith("corvel-trace sale-ready")) {
                run.saleReadyMs = now;
                run.saleReadyRssMb = residentMegabytes(pos.processId());
                const QList<QByteArray> words = line.split(' ');
                const qsizetype cpu = words.indexOf("cpu");
                run.saleReadyCpuMs =
                    cpu >= 0 && cpu + 1 < words.size() ? words[cpu + 1].toDouble() : cpuMilliseconds(pos.processId());
                const auto after = [&words](const char* word) {
                    const qsizetype at = words.indexOf(word);
                    return at >= 0 && at + 1 < words.size() ? words[at + 1].toDouble() : -1.0;
                };
                run.saleReadySystemMs = after("system");
                run.saleReadyFaults = after("faults");
            }
        }
    }
    pos.terminate();
    if (!pos.waitForFinished(10000)) {
        pos.kill();
        pos.waitForFinished();
    }
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int size = 100000;
    int runs = 5;
    const QStringList args = app.arguments();
    QString keptSupport;
    QString program = QStringLiteral(CORVEL_POS_EXECUTABLE);
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--size") {
            size = args[i + 1].toInt();
        } else if (args[i] == "--runs") {
            runs = args[i + 1].toInt();
        } else if (args[i] == "--support") {
            keptSupport = args[i + 1];
        } else if (args[i] == "--pos") {
            program = args[i + 1];
        }
    }
    qputenv("CORVEL_ALLOWED_DOMAIN", "localhost");
    test::FakeOdooOptions options;
    options.size = size;
    test::FakeOdoo odoo(options);
    odoo.start();
    QTemporaryDir temporary;
    const QString supportDir = keptSupport.isEmpty() ? temporary.path() : keptSupport;
    QDir().mkpath(supportDir);
    if (!QFile::exists(supportDir + "/corvel_pos.db")) {
        QElapsedTimer setup;
        setup.start();
        QCoro::waitFor(fillSupportFolder(supportDir, odoo));
        std::printf("support folder with %d cached products filled in %.1f s\n", size, setup.elapsed() / 1000.0);
    }

    std::vector<double> frames, ready, cpu, resident;
    for (int i = 0; i < runs; ++i) {
        const Run run = startOnce(supportDir, program);
        std::printf("run %d: first frame %.0f ms, sale-ready %.0f ms (%.2f CPU-s", i + 1, run.firstFrameMs,
                    run.saleReadyMs, run.saleReadyCpuMs / 1000.0);
        if (run.saleReadySystemMs >= 0 && run.saleReadyFaults >= 0) {
            std::printf(", %.2f of it in the system, %.0f page faults", run.saleReadySystemMs / 1000.0,
                        run.saleReadyFaults);
        }
        std::printf("), resident memory then %.0f MB\n", run.saleReadyRssMb);
        resident.push_back(run.saleReadyRssMb);
        cpu.push_back(run.saleReadyCpuMs);
        if (run.firstFrameMs >= 0)
            frames.push_back(run.firstFrameMs);
        if (run.saleReadyMs >= 0)
            ready.push_back(run.saleReadyMs);
    }
    std::printf(
        "median of %d runs: first frame %.0f ms (target < 1000), sale-ready %.0f ms (target < 2000) using %.2f "
        "CPU-s, resident memory at sale-ready %.0f MB\n",
        runs, median(frames), median(ready), median(cpu) / 1000.0, median(resident));
    double load[3] = {-1, -1, -1};
    if (getloadavg(load, 3) == 3) {
        std::printf("load average at the end: %.2f %.2f %.2f on %d usable processors\n", load[0], load[1], load[2],
                    UsableCpus::count());
    }
    return (frames.size() == static_cast<size_t>(runs) && ready.size() == static_cast<size_t>(runs)) ? 0 : 1;
}
