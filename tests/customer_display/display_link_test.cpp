#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <qcoro/qcorotask.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include "customer_display/customer_display_link.h"
#include "customer_display/display_launch_args.h"
#include "customer_display/display_screen.h"
#include "customer_display/link_connection.h"
#include "display_test_support.h"
#include "support/capture_logger.h"
#include "support/run_task.h"

namespace corvel {
namespace {

using test::waitUntil;

class FakeSource final : public DisplayLinkSource {
public:
    DisplayLinkSettings settings{true, {}, {}};
    DisplayConfig config;
    DisplayState state;
    int stateReads = 0;

    DisplayLinkSettings linkSettings() const override { return settings; }
    DisplayConfig displayConfig() const override { return config; }
    DisplayState displayState() const override {
        ++const_cast<FakeSource*>(this)->stateReads;
        return state;
    }
};

bool alive(qint64 pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

class DisplayLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tracePath = dir.filePath(QStringLiteral("trace.txt"));
        qputenv("CORVEL_DISPLAY_TRACE", tracePath.toUtf8());
        options.program = QStringLiteral(CORVEL_DISPLAY_TRACE_CHILD);
        options.restartDelayMs = 100;
        options.helloTimeoutMs = 400;
    }
    void TearDown() override { qunsetenv("CORVEL_DISPLAY_TRACE"); }

    CustomerDisplayLink& makeLink() {
        link = std::make_unique<CustomerDisplayLink>(source, logger, options);
        QObject::connect(link.get(), &CustomerDisplayLink::statusChanged,
                         [this](DisplayStatus status) { statuses.append(status); });
        return *link;
    }
    QStringList trace() const {
        QFile file(tracePath);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList pictures;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            pictures.append(line.section(QStringLiteral(" @"), 0, 0));  // without its time stamp
        }
        return pictures;
    }
    // Waits for the display to paint this: "<kind> <lines> <total> <thanks>".
    bool shows(const QString& picture, int ms = 5000) {
        return waitUntil([&] { return !trace().isEmpty() && trace().back() == picture; }, ms);
    }
    QList<qint64> startedPids() const {
        QList<qint64> pids;
        static const QRegularExpression started(
            QStringLiteral("^\\[customer display\\] started on (\\S*) \\(pid (\\d+)\\)$"));
        for (const QString& text : logger.texts(LogLevel::info)) {
            if (const auto match = started.match(text); match.hasMatch()) {
                pids.append(match.captured(2).toLongLong());
            }
        }
        return pids;
    }
    static QString picture(DisplayScreen::Kind kind, int lines, double total, bool thanks) {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(static_cast<int>(kind))
            .arg(lines)
            .arg(total)
            .arg(thanks ? QStringLiteral("thanks") : QStringLiteral("-"));
    }

    QTemporaryDir dir;
    QString tracePath;
    FakeSource source;
    test::CaptureLogger logger;
    DisplayLinkOptions options;
    std::unique_ptr<CustomerDisplayLink> link;
    QList<DisplayStatus> statuses;
};

TEST_F(DisplayLinkTest, OffOrWithoutCustomerMonitorStartsNothing) {
    source.settings.enabled = false;
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return !statuses.isEmpty(); }));
    EXPECT_EQ(link->status(), DisplayStatus::off);
    EXPECT_EQ(link->port(), 0);
    EXPECT_EQ(link->processId(), 0);

    options.customerMonitor = [](const QString&, const QString&) { return std::optional<MonitorInfo>(); };
    source.settings.enabled = true;
    statuses.clear();
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return !statuses.isEmpty(); }));
    EXPECT_EQ(statuses, QList<DisplayStatus>{DisplayStatus::noMonitor});
    EXPECT_EQ(link->processId(), 0);
    link->reloadAds();  // nobody to tell: nothing happens
    EXPECT_TRUE(startedPids().isEmpty());
}

TEST_F(DisplayLinkTest, SaleAppearsOnTheDisplayProcessLineByLine) {
    int focused = 0;
    options.focusPointOfSale = [&] { ++focused; };
    source.settings.customerMonitor = QStringLiteral("RIGHT");
    source.config.companyName = QStringLiteral("Épicerie");
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    EXPECT_EQ(statuses, (QList<DisplayStatus>{DisplayStatus::starting, DisplayStatus::connected}));
    EXPECT_TRUE(
        logger.texts(LogLevel::info).front().startsWith(QStringLiteral("[customer display] started on RIGHT (pid ")));
    EXPECT_EQ(link->token().size(), 48);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(link->token()).hasMatch());
    ASSERT_TRUE(shows(picture(DisplayScreen::Kind::welcome, 0, 0, false)));
    EXPECT_TRUE(waitUntil([&] { return focused == 1; }));

    source.state.active = true;
    for (int n = 1; n <= 3; ++n) {
        source.state.lines.push_back({QStringLiteral("Article %1").arg(n), 1, 2, 2, 0});
        source.state.total = 2 * n;
        link->stateChanged();
        ASSERT_TRUE(shows(picture(DisplayScreen::Kind::cart, n, 2 * n, false))) << n;
    }

    // A burst of changes costs at most two sends: the first change goes at once when no window is open (the one of
    // the last send may have closed while a busy machine drew it), the rest once, built from the latest state when
    // the window ends.
    const int reads = source.stateReads;
    for (int n = 0; n < 10; ++n) {
        source.state.total = 100 + n;
        link->stateChanged();
    }
    ASSERT_TRUE(shows(picture(DisplayScreen::Kind::cart, 3, 109, false)));
    EXPECT_GE(source.stateReads, reads + 1);
    EXPECT_LE(source.stateReads, reads + 2);

    source.state.lines.clear();
    source.state.total = 0;
    source.state.sale = DisplaySale{QStringLiteral("Shop/0042"), 109, 1};
    link->stateChanged();
    ASSERT_TRUE(shows(picture(DisplayScreen::Kind::thanks, 0, 0, true)));

    // Locked: the inactive state shows the welcome panel.
    source.state = DisplayState::inactive();
    link->stateChanged();
    ASSERT_TRUE(shows(picture(DisplayScreen::Kind::welcome, 0, 0, false)));

    const qint64 pid = link->processId();
    test::runTask(link->restart());
    EXPECT_FALSE(alive(pid));
    EXPECT_TRUE(trace().contains(QStringLiteral("exit 0")));  // it was asked to quit, not killed
    EXPECT_EQ(link->status(), DisplayStatus::starting);
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    EXPECT_NE(link->processId(), pid);

    // The link going away with the point of sale tells its display to quit.
    const qint64 last = link->processId();
    link.reset();
    EXPECT_FALSE(alive(last));
    EXPECT_EQ(trace().count(QStringLiteral("exit 0")), 2);
}

TEST_F(DisplayLinkTest, OnlyTheTokenHolderIsAdmitted) {
    // Longer than any test: a connection cut here was refused, never timed out.
    options.helloTimeoutMs = 600'000;
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    const quint16 port = link->port();
    const QString token = link->token();
    const QString wrongToken = QString(48, QLatin1Char('a'));
    const QString nonce = DisplayProtocol::newNonce();
    const auto connected = [port](QTcpSocket& socket) {
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        return waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    };
    const auto closed = [](QTcpSocket& socket) {
        return waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    };

    // Lines that are no hello: no answer, and the connection ends.
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"other type", "{\"type\":\"config\"}\n"},
        {"token itself", "{\"type\":\"hello\",\"token\":\"" + token.toUtf8() + "\"}\n"},
        {"short nonce", DisplayProtocol::encode(DisplayProtocol::hello(QStringLiteral("abc")))},
        {"proof before the hello",
         DisplayProtocol::encode(DisplayProtocol::proof(token, DisplayProtocol::newNonce(), nonce))},
        {"welcome", DisplayProtocol::encode(DisplayProtocol::welcome(token, nonce, DisplayProtocol::newNonce()))},
    };
    for (const Case& c : cases) {
        QTcpSocket socket;
        ASSERT_TRUE(connected(socket)) << c.name;
        socket.write(c.bytes);
        EXPECT_TRUE(closed(socket)) << c.name;
        EXPECT_TRUE(socket.readAll().isEmpty()) << c.name;
    }

    // A hello is answered with the till's proof and challenge; a wrong answer to the challenge ends the connection
    // before anything of the sale is sent.
    const auto challenged = [&](QTcpSocket& socket, const QByteArray& hello) -> std::optional<QString> {
        socket.write(hello);
        if (!waitUntil([&] { return socket.canReadLine(); })) {
            return std::nullopt;
        }
        const std::optional<Json> welcome = DisplayProtocol::decode(socket.readLine().trimmed());
        return welcome ? DisplayProtocol::provenWelcome(*welcome, token, nonce) : std::nullopt;
    };
    const QByteArray hello = DisplayProtocol::encode(DisplayProtocol::hello(nonce));
    {
        QTcpSocket socket;
        ASSERT_TRUE(connected(socket));
        const std::optional<QString> challenge = challenged(socket, hello);
        ASSERT_TRUE(challenge) << "the till proves the token on the display's nonce";
        socket.write(DisplayProtocol::encode(DisplayProtocol::proof(wrongToken, *challenge, nonce)));
        EXPECT_TRUE(closed(socket));
        EXPECT_TRUE(socket.readAll().isEmpty());
    }

    // Lines that are not JSON are passed over: a correct answer after them is admitted and replaces the display's
    // own connection.
    QTcpSocket late;
    ASSERT_TRUE(connected(late));
    late.write("hello there\n[1,2]\nnot json\n");
    const std::optional<QString> challenge = challenged(late, hello);
    ASSERT_TRUE(challenge);
    const QByteArray proof = DisplayProtocol::encode(DisplayProtocol::proof(token, *challenge, nonce));
    late.write(proof);
    ASSERT_TRUE(waitUntil([&] { return late.canReadLine(); }));
    EXPECT_TRUE(late.readLine().startsWith("{\"type\":\"config\""));

    // What the admitted connection said, recorded and played again, proves nothing: the till's challenge is new.
    QTcpSocket replay;
    ASSERT_TRUE(connected(replay));
    const std::optional<QString> second = challenged(replay, hello);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *challenge);
    replay.write(proof);
    EXPECT_TRUE(closed(replay)) << "a replayed hello and proof were admitted";
    EXPECT_TRUE(replay.readAll().isEmpty()) << "the sale went to a replayed hello";
    EXPECT_EQ(late.state(), QAbstractSocket::ConnectedState) << "the admitted display stays";
}

TEST_F(DisplayLinkTest, SilenceBeforeTheHelloIsCutAfterTheHelloTime) {
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    // Nothing is ever sent on this connection, so only the hello's timer can close it.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress(QHostAddress::LocalHost), link->port());
    ASSERT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(link->status(), DisplayStatus::connected);
}

TEST_F(DisplayLinkTest, EndedDisplayIsStartedAgainAtMostFiveTimesInARow) {
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    const qint64 pid = link->processId();
    const quint16 port = link->port();
    const QString token = link->token();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return link->processId() != pid && link->status() == DisplayStatus::connected; }));
    EXPECT_NE(link->port(), port);
    EXPECT_NE(link->token(), token);
    EXPECT_EQ(link->restarts(), 0);  // the hello resets the count
    EXPECT_TRUE(logger.texts(LogLevel::info).contains(QStringLiteral("[customer display] exited with code 9")) ||
                logger.texts(LogLevel::info).contains(QStringLiteral("[customer display] exited with code 0")));

    // A display that ends before it says hello, again and again.
    options.program = QStringLiteral("/bin/true");
    logger.clear();
    statuses.clear();
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::error; }, 5000));
    EXPECT_EQ(startedPids().size(), 6);
    EXPECT_EQ(link->restarts(), 5);
    EXPECT_EQ(link->processId(), 0);
    EXPECT_EQ(statuses.count(DisplayStatus::starting), 11);  // at each end, and again as each launch begins

    // A program that cannot be started is an error at once, without retries.
    options.program = dir.filePath(QStringLiteral("missing-program"));
    logger.clear();
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::error; }));
    EXPECT_TRUE(logger.texts(LogLevel::info).join('\n').contains(QStringLiteral("[customer display] launch failed: ")));
}

// Closing the till while one change is being applied (the old display still ending) and another waits for it:
// both waits end with the link, none is left suspended for ever with its frame.
TEST_F(DisplayLinkTest, WaitsInProgressEndWithTheLink) {
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    source.settings.customerMonitor = QStringLiteral("LEFT");
    link->displaySettingsChanged();
    bool restarted = false;
    const auto restart = [](CustomerDisplayLink* target, bool* done) -> QCoro::Task<void> {
        co_await target->restart();
        *done = true;
    };
    QCoro::Task<void> waiting = restart(link.get(), &restarted);
    EXPECT_FALSE(restarted) << "the restart waits for the change being applied";
    link.reset();
    EXPECT_TRUE(restarted);
}

TEST_F(DisplayLinkTest, QuickOnOffLeavesExactlyOneDisplayOrNone) {
    makeLink().attach();
    for (int i = 0; i < 6; ++i) {
        source.settings.enabled = i % 2 == 1;
        source.settings.customerMonitor = i % 3 == 0 ? QStringLiteral("RIGHT") : QStringLiteral("LEFT");
        link->displaySettingsChanged();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    waitUntil([] { return false; }, 300);
    const QList<qint64> pids = startedPids();
    ASSERT_FALSE(pids.isEmpty());
    for (qint64 pid : pids.mid(0, pids.size() - 1)) {
        EXPECT_FALSE(alive(pid)) << pid;
    }
    EXPECT_TRUE(alive(pids.back()));
    EXPECT_EQ(link->processId(), pids.back());

    source.settings.enabled = false;
    link->displaySettingsChanged();
    source.settings.enabled = true;
    link->displaySettingsChanged();
    source.settings.enabled = false;
    link->displaySettingsChanged();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::off && !alive(startedPids().back()); }));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(link->status(), DisplayStatus::off);
    for (qint64 pid : startedPids()) {
        EXPECT_FALSE(alive(pid)) << pid;
    }
}

TEST(DisplayProcess, EndsByItselfWhenThePointOfSaleDies) {
    test::FakePointOfSale pos{QStringLiteral("abc")};
    QProcess display;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVEL_DISPLAY_WATCHDOG_MS"), QStringLiteral("200"));
    env.insert(QStringLiteral("CORVEL_DISPLAY_LOST_MS"), QStringLiteral("1000"));
    display.setProcessEnvironment(env);
    display.start(QStringLiteral(CORVEL_DISPLAY_TRACE_CHILD),
                  DisplayLaunchArgs{pos.port(), {}, QStringLiteral("RIGHT")}.toArgs());
    display.write("abc\n");
    display.closeWriteChannel();
    ASSERT_TRUE(pos.accept());
    // The connection is cut: the display comes back on its own.
    pos.drop();
    ASSERT_TRUE(pos.accept());
    pos.drop();
    pos.close();
    // How long it waits first is the display window's own test, on a clock the test moves.
    ASSERT_TRUE(waitUntil([&] { return display.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(display.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(display.exitCode(), 0);
}

TEST(DisplayProcess, ProgramEntryRunsTheDisplayOnItsSwitch) {
    test::FakePointOfSale pos{QStringLiteral("t0k3n")};
    QProcess program;
    program.start(QStringLiteral(CORVEL_POS_EXECUTABLE),
                  DisplayLaunchArgs{pos.port(), {}, QStringLiteral("RIGHT")}.toArgs());
    program.write("t0k3n\n");
    program.closeWriteChannel();
    ASSERT_TRUE(pos.accept(10000));
    EXPECT_TRUE(pos.proven());
    pos.send(DisplayConfig{}.toJson());
    pos.send(DisplayState::inactive().toJson());
    pos.send(DisplayProtocol::quit());
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace corvel

namespace corvel {
namespace {

using test::waitUntil;

// Resident memory of this process.
// The address sanitizer keeps freed blocks in its quarantine, so resident memory says nothing under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryMeasures = false;
#else
constexpr bool kResidentMemoryMeasures = true;
#endif

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// A local connection that sends without ever reading, at the kernel's pace: nothing it sends is held by this
// process, so what the till keeps is what the memory figure shows.
int floodSocket(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

TEST_F(DisplayLinkTest, TheTokenIsNeverOnTheDisplaysCommandLine) {
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(link->processId()));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    const QByteArray text = commandLine.readAll();
    EXPECT_TRUE(text.contains("--customer-display")) << text.toStdString();
    EXPECT_FALSE(text.contains(link->token().toLatin1())) << text.toStdString();
    EXPECT_FALSE(text.contains("--token")) << text.toStdString();
}

TEST_F(DisplayLinkTest, LocalConnectionsFloodingBeforeTheHelloCostNoMemoryAndTheDisplayStillGetsIn) {
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    waitUntil([] { return false; }, 200);
    const qint64 before = residentBytes();

    // A hundred connections that keep sending one endless line; each one cut is opened again. Meanwhile the
    // display is killed, so its next launch has to get through them.
    std::vector<int> flood;
    for (int i = 0; i < 100; ++i) {
        flood.push_back(floodSocket(link->port()));
    }
    const qint64 pid = link->processId();
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    const QByteArray chunk(64 * 1024, 'x');
    qint64 sent = 0;
    qint64 peak = before;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        const quint16 port = link->port();
        for (int& fd : flood) {
            const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN && port != 0) {
                ::close(fd);
                fd = floodSocket(port);
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        peak = std::max(peak, residentBytes());
    }
    for (int fd : flood) {
        ::close(fd);
    }
    EXPECT_GT(sent, qint64{32} * 1024 * 1024) << "the flood did not run";
    if (kResidentMemoryMeasures) {
        EXPECT_LT(peak - before, qint64{8} * 1024 * 1024) << "grew from " << before << " to " << peak;
    }
    EXPECT_TRUE(waitUntil([&] { return link->processId() != pid && link->status() == DisplayStatus::connected; }));
}

TEST_F(DisplayLinkTest, DeepBracketsBeforeTheHelloAreRefusedAndTheDisplayStaysConnected) {
    makeLink().attach();
    ASSERT_TRUE(waitUntil([&] { return link->status() == DisplayStatus::connected; }));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), link->port());
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(QByteArray(8'000'000, '[') + QByteArray(8'000'000, ']') + '\n');
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 20000));
    EXPECT_EQ(link->status(), DisplayStatus::connected);
}

// The refusal is decided by length on the first bytes, before anything is parsed: the till never reads, let alone
// parses, the rest of a line it is flooded with.
TEST(LinkConnection, ALineLongerThanTheCapIsRefusedAfterReadingLittleOfIt) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    LinkConnection connection(server.nextPendingConnection(), 600'000, nullptr);
    int lines = 0;
    bool ended = false;
    QObject::connect(&connection, &LinkConnection::lineReceived, [&] { ++lines; });
    QObject::connect(&connection, &LinkConnection::ended, [&] { ended = true; });

    peer.write(QByteArray(8'000'000, '[') + QByteArray(8'000'000, ']') + '\n');
    ASSERT_TRUE(waitUntil([&] { return ended; }, 20000));
    EXPECT_EQ(lines, 0);
    EXPECT_GT(connection.bytesRead(), LinkConnection::kMaxLineBytes);
    EXPECT_LE(connection.bytesRead(), 4 * LinkConnection::kMaxLineBytes) << "read past the cap before refusing";
}

}  // namespace
}  // namespace corvel
