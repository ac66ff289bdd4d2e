// A print server that accepts connections and then never answers (a hung scheduler): every call gives up after
// its time limit, and a program closed meanwhile ends instead of waiting on it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "core/app_exception.h"
#include "platform/printing/cups_printer_backend.h"
#include "support/run_task.h"

using namespace corvel;

namespace {

// Listens on a local socket, takes every connection and never writes a byte.
class SilentServer {
public:
    SilentServer() {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        m_ok = m_dir.isValid() && m_server.listen(m_dir.filePath(QStringLiteral("cups.sock")));
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                m_taken.emplace_back(socket);
            }
        });
    }
    bool listening() const { return m_ok; }
    QString path() const { return m_server.fullServerName(); }
    size_t connections() const { return m_taken.size(); }

private:
    QTemporaryDir m_dir;
    QLocalServer m_server;
    std::vector<std::unique_ptr<QLocalSocket>> m_taken;
    bool m_ok = false;
};

// Turns the event loop until done holds or the deadline passes; whether it holds.
bool waitUntil(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(SilentPrintServer, EveryCallGivesUpAndSaysNothingPrinted) {
    SilentServer server;
    ASSERT_TRUE(server.listening());
    CupsPrinterBackend backend(server.path());
    // No answer is a list that did not come, not a system without printers.
    EXPECT_THROW(test::runTask(backend.listPrinters()), AppException);
    EXPECT_GE(server.connections(), 1u);
    EXPECT_FALSE(test::runTask(
        backend.printRaw(QStringLiteral("corvel-raw"), QByteArray("\x1b@", 2), QStringLiteral("receipt"))));
}

TEST(SilentPrintServer, AProgramClosedWhileItsServerIsSilentEnds) {
    SilentServer server;
    ASSERT_TRUE(server.listening());
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral(CORVEL_SILENT_PRINT_SERVER_CHILD), {server.path()});
    ASSERT_TRUE(child.waitForStarted(30'000));
    // The program is asking the server for its printers when it is closed.
    ASSERT_TRUE(waitUntil([&] { return server.connections() >= 1; }, 30'000));
    child.write("close\n");
    child.closeWriteChannel();
    // Generous: a loaded machine is slow, but a program held by the server would stay for minutes.
    const bool ended = waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60'000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10'000);
    }
    ASSERT_TRUE(ended) << "the program still runs, waiting on the silent print server";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(output.contains(QStringLiteral("Print job \"POS/00001 (report)\" not printed: the print queue closed")))
        << output.toStdString();
}

}  // namespace
