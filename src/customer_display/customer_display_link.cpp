#include "customer_display/customer_display_link.h"

#include <qcoro/qcorosignal.h>

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QRandomGenerator>
#include <algorithm>

#include "core/spawn.h"
#include "customer_display/ad_images.h"
#include "customer_display/display_launch_args.h"
#include "customer_display/display_protocol.h"
#include "customer_display/link_connection.h"
#include "customer_display/monitors.h"
#include "printing/one_shot_signal.h"

namespace corvel {

namespace {

// 24 random bytes from the system's secure generator, as 48 lower-case hexadecimal digits.
QString newToken() {
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace

CustomerDisplayLink::CustomerDisplayLink(DisplayLinkSource& source, Logger& logger, DisplayLinkOptions options,
                                         QObject* parent)
    : QObject(parent), m_source(source), m_logger(logger), m_options(std::move(options)) {
    if (!m_options.customerMonitor) {
        m_options.customerMonitor = [](const QString& customer, const QString& pos) {
            return Monitors::customerMonitor(customer, pos);
        };
    }
    m_stateTimer.setSingleShot(true);
    connect(&m_stateTimer, &QTimer::timeout, this, &CustomerDisplayLink::endStateWindow);
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, [this] {
        closeServer();
        launch();
    });
}

CustomerDisplayLink::~CustomerDisplayLink() {
    // A change waiting for the one being applied, or a shutdown waiting for the display to end, would never wake
    // once its signal goes with this link, and its coroutine would be lost: each wakes here, inside this call, and
    // stops where it is.
    m_destroying = true;
    for (OneShotSignal* waiting : findChildren<OneShotSignal*>(Qt::FindDirectChildrenOnly)) {
        if (!waiting->settleNow()) {
            emit waiting->settled();  // settled a moment ago, its signal still queued
        }
    }
    // No event loop to wait on here: the same steps as a shutdown, waiting in place.
    m_stopping = true;
    m_restartTimer.stop();
    m_stateTimer.stop();
    m_statePending = false;
    if (m_client) {
        m_client->write(DisplayProtocol::encode(DisplayProtocol::quit()));
        m_client->finish();
    }
    if (QProcess* process = m_process) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(m_options.exitWaitMs)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

void CustomerDisplayLink::attach() {
    spawn(apply(), QStringLiteral("customer display"), m_logger);
}

void CustomerDisplayLink::stop() {
    spawn(shutdown(), QStringLiteral("customer display stop"), m_logger);
}

QCoro::Task<void> CustomerDisplayLink::restart() {
    m_restarts = 0;
    co_await apply();
}

void CustomerDisplayLink::reloadAds() {
    write(DisplayProtocol::reloadAds());
}

void CustomerDisplayLink::displaySettingsChanged() {
    m_restarts = 0;
    spawn(apply(), QStringLiteral("customer display"), m_logger);
}

void CustomerDisplayLink::configChanged() {
    sendConfig();
}

void CustomerDisplayLink::stateChanged() {
    scheduleState();
}

QString CustomerDisplayLink::adsDirectoryOf(const QString& dataDir) {
    return QDir::toNativeSeparators(QDir(dataDir).filePath(QStringLiteral("ads")));
}

QStringList CustomerDisplayLink::listAdImages(const QString& folder) {
    return AdImages::list(folder);
}

qint64 CustomerDisplayLink::processId() const {
    return m_process ? m_process->processId() : 0;
}

quint16 CustomerDisplayLink::port() const {
    return m_server ? m_server->serverPort() : 0;
}

// Changes are applied one at a time: a change that comes while another is being applied waits for it, and the
// settings are read after the shutdown, so the display always ends up with the latest ones.
QCoro::Task<void> CustomerDisplayLink::apply() {
    QPointer<CustomerDisplayLink> self(this);
    const quint64 ticket = ++m_applyRequested;
    if (m_applying) {
        // Awaited through a signal sent once: several "applied" could be queued before the first resumes us.
        auto* done = new OneShotSignal;
        done->setParent(this);
        connect(this, &CustomerDisplayLink::applied, done, [this, done, ticket] {
            if (m_applyDone >= ticket) {
                done->settle();
            }
        });
        co_await OneShotSignal::settledAt(done);
        if (self && !m_destroying) {
            done->deleteLater();
        }
        co_return;
    }
    m_applying = true;
    while (m_applyDone < m_applyRequested) {
        const quint64 target = m_applyRequested;
        std::exception_ptr failure;
        try {
            co_await applyOnce();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || m_destroying) {
            co_return;
        }
        m_applyDone = target;
        emit applied();
        if (failure) {
            m_applying = false;
            std::rethrow_exception(failure);
        }
    }
    m_applying = false;
}

QCoro::Task<void> CustomerDisplayLink::applyOnce() {
    QPointer<CustomerDisplayLink> self(this);
    co_await shutdown();
    if (!self || m_destroying) {
        co_return;
    }
    const DisplayLinkSettings settings = m_source.linkSettings();
    if (!settings.enabled) {
        setStatus(DisplayStatus::off);
        co_return;
    }
    const std::optional<MonitorInfo> monitor = m_options.customerMonitor(settings.customerMonitor, settings.posMonitor);
    if (!monitor) {
        setStatus(DisplayStatus::noMonitor);
        co_return;
    }
    m_monitorId = monitor->id;
    launch();
}

void CustomerDisplayLink::launch() {
    m_stopping = false;
    setStatus(DisplayStatus::starting);
    m_token = newToken();
    auto* server = new QTcpServer(this);
    m_server = server;
    connect(server, &QTcpServer::newConnection, this, &CustomerDisplayLink::onClient);
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        log(QStringLiteral("launch failed: ") + server->errorString());
        setStatus(DisplayStatus::error);
        return;
    }
    // The token stays off the command line, which every local account can read: it goes down the process's
    // standard input, which only the two processes see.
    DisplayLaunchArgs args;
    args.port = server->serverPort();
    args.monitor = m_monitorId;

    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(m_options.program.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.program);
    process->setArguments(args.toArgs());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QString monitorId = m_monitorId;
    connect(process, &QProcess::started, this, [this, process, monitorId] {
        log(QStringLiteral("started on ") + monitorId + QStringLiteral(" (pid ") +
            QString::number(process->processId()) + QStringLiteral(")"));
    });
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus) { onProcessExit(process, exitCode); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != m_process) {
            return;
        }
        log(QStringLiteral("launch failed: ") + process->errorString());
        m_process = nullptr;
        process->deleteLater();
        setStatus(DisplayStatus::error);
    });
    process->start();
    process->write(m_token.toLatin1() + '\n');
    process->closeWriteChannel();
}

void CustomerDisplayLink::onClient() {
    QTcpServer* server = qobject_cast<QTcpServer*>(sender());
    if (!server) {
        return;
    }
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        auto* connection = new LinkConnection(socket, m_options.helloTimeoutMs, this);
        connect(connection, &LinkConnection::lineReceived, this,
                [this, connection](const QByteArray& line) { onLine(connection, line); });
        connect(connection, &LinkConnection::ended, this, [this, connection] {
            if (connection == m_client) {
                m_client = nullptr;
            }
            forgetUnproven(connection);
            connection->deleteLater();
        });
        // Any local process may connect: only a few may wait for their proof at once, the oldest going first. The
        // display says hello as soon as it connects and answers the welcome at once, so it is never the oldest for
        // long.
        m_unproven.push_back(connection);
        while (m_unproven.size() > kMaxUnproven) {
            const QPointer<LinkConnection> oldest = m_unproven.front();
            m_unproven.pop_front();
            if (oldest) {
                oldest->abort();
            }
        }
    }
}

void CustomerDisplayLink::onLine(LinkConnection* connection, const QByteArray& line) {
    if (connection->authenticated()) {
        return;  // nothing the display says after its proof has any effect
    }
    const std::optional<Json> message = DisplayProtocol::decode(line);
    if (!message) {
        return;
    }
    if (!connection->challenged()) {
        // The hello: the point of sale proves the token on the display's nonce and sets its own challenge, which
        // only the token holder can answer, so a hello and a proof recorded earlier admit nobody.
        const std::optional<QString> displayNonce = DisplayProtocol::helloNonce(*message);
        if (!displayNonce) {
            connection->abort();
            return;
        }
        const QString tillNonce = DisplayProtocol::newNonce();
        connection->setChallenge(*displayNonce, tillNonce);
        connection->write(DisplayProtocol::encode(DisplayProtocol::welcome(m_token, *displayNonce, tillNonce)));
        return;
    }
    if (!DisplayProtocol::provenProof(*message, m_token, connection->tillNonce(), connection->displayNonce())) {
        connection->abort();
        return;
    }
    connection->markAuthenticated();
    forgetUnproven(connection);
    if (m_stopping) {
        // The process being shut down connected late: it is told to end now rather than killed later.
        connection->write(DisplayProtocol::encode(DisplayProtocol::quit()));
        connection->finish();
        return;
    }
    if (LinkConnection* previous = m_client; previous && previous != connection) {
        m_client = nullptr;
        previous->abort();
    }
    m_client = connection;
    m_restarts = 0;
    setStatus(DisplayStatus::connected);
    sendConfig();
    sendState();
    if (m_options.focusPointOfSale) {
        QTimer::singleShot(m_options.focusDelayMs, this, [this] {
            try {
                m_options.focusPointOfSale();
            } catch (...) {
            }
        });
    }
}

void CustomerDisplayLink::forgetUnproven(LinkConnection* connection) {
    m_unproven.erase(std::remove_if(m_unproven.begin(), m_unproven.end(),
                                    [connection](const QPointer<LinkConnection>& c) { return !c || c == connection; }),
                     m_unproven.end());
}

void CustomerDisplayLink::onProcessExit(QProcess* process, int exitCode) {
    if (process != m_process) {
        process->deleteLater();
        return;
    }
    m_process = nullptr;
    process->deleteLater();
    if (LinkConnection* client = m_client) {
        m_client = nullptr;
        client->abort();
    }
    if (m_stopping) {
        return;
    }
    log(QStringLiteral("exited with code ") + QString::number(exitCode));
    if (m_restarts < m_options.maxRestarts && m_source.linkSettings().enabled) {
        ++m_restarts;
        setStatus(DisplayStatus::starting);
        m_restartTimer.start(m_options.restartDelayMs);
    } else {
        setStatus(DisplayStatus::error);
    }
}

// The first change goes out at once and opens a quiet window; changes inside the window are sent together when it
// ends. The display follows the cashier without delay, and a burst of edits still costs one message per window.
void CustomerDisplayLink::scheduleState() {
    if (!m_client) {
        return;
    }
    if (m_stateTimer.isActive()) {
        m_statePending = true;
        return;
    }
    sendState();
    m_stateTimer.start(m_options.stateDebounceMs);
}

void CustomerDisplayLink::endStateWindow() {
    if (!m_statePending) {
        return;
    }
    m_statePending = false;
    sendState();
    m_stateTimer.start(m_options.stateDebounceMs);
}

void CustomerDisplayLink::sendState() {
    if (m_client) {
        write(m_source.displayState().toJson());
    }
}

void CustomerDisplayLink::sendConfig() {
    if (m_client) {
        write(m_source.displayConfig().toJson());
    }
}

// A write that fails drops the connection: the display then reconnects, says hello again and is sent the
// configuration and state afresh, instead of staying connected and never updated.
void CustomerDisplayLink::write(const Json& message) {
    LinkConnection* client = m_client;
    if (!client) {
        return;
    }
    if (!client->write(DisplayProtocol::encode(message))) {
        m_client = nullptr;
        client->abort();
    }
}

QCoro::Task<void> CustomerDisplayLink::shutdown() {
    QPointer<CustomerDisplayLink> self(this);
    m_stopping = true;
    m_restartTimer.stop();
    m_stateTimer.stop();
    m_statePending = false;
    write(DisplayProtocol::quit());
    if (LinkConnection* client = m_client) {
        m_client = nullptr;
        client->finish();
    }
    if (QPointer<QProcess> process = m_process.data()) {
        m_process = nullptr;
        if (process->state() != QProcess::NotRunning) {
            // Killed when it has not ended in time, so the wait below always ends.
            QTimer::singleShot(m_options.exitWaitMs, process, [process] {
                if (process->state() != QProcess::NotRunning) {
                    process->kill();
                }
            });
            // The state also falls to NotRunning for a program that never started, which has no exit code.
            auto* ended = new OneShotSignal;
            ended->setParent(this);
            connect(process, &QProcess::stateChanged, ended, [ended](QProcess::ProcessState state) {
                if (state == QProcess::NotRunning) {
                    ended->settle();
                }
            });
            connect(process, &QObject::destroyed, ended, [ended] { ended->settle(); });
            co_await OneShotSignal::settledAt(ended);
            if (!self || m_destroying) {
                co_return;
            }
            ended->deleteLater();
        }
        if (process) {
            process->deleteLater();
        }
    }
    closeServer();
}

void CustomerDisplayLink::closeServer() {
    if (QTcpServer* server = m_server) {
        m_server = nullptr;
        server->close();
        server->deleteLater();
    }
}

void CustomerDisplayLink::setStatus(DisplayStatus status) {
    m_status = status;
    emit statusChanged(status);
}

void CustomerDisplayLink::log(const QString& message) {
    try {
        m_logger.info(QStringLiteral("[customer display] ") + message);
    } catch (...) {
    }
}

}  // namespace corvel
