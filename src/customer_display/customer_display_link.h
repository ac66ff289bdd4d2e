#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

#include "core/json.h"
#include "core/logger.h"
#include "customer_display/display_link_source.h"
#include "customer_display/display_status.h"
#include "customer_display/link_connection.h"
#include "customer_display/monitor_info.h"

namespace corvel {

// How the link starts and times its display process; tests shorten the delays.
struct DisplayLinkOptions {
    QString program;  // empty: this executable
    // Picks the customer monitor from the "customer_monitor" and "pos_monitor" settings.
    std::function<std::optional<MonitorInfo>(const QString&, const QString&)> customerMonitor;
    // Gives the keyboard back to the point-of-sale window after the display has shown itself.
    std::function<void()> focusPointOfSale;
    int restartDelayMs = 3000;
    int helloTimeoutMs = 10000;
    int stateDebounceMs = 60;
    int exitWaitMs = 800;
    int focusDelayMs = 400;
    int maxRestarts = 5;
};

// The point of sale's side of the customer display: starts the display process on the customer monitor, admits
// only the connection that proves the launch's one-time token, pushes the configuration and every change of the
// sale, restarts a process that ends, and stops it when the settings change or the link goes away.
//
// The owner tells the link what changed: displaySettingsChanged() for "customer_display", "customer_monitor" or
// "pos_monitor"; configChanged() for any other setting or a new bootstrap; stateChanged() for the phase or the sale.
class CustomerDisplayLink final : public QObject {
    Q_OBJECT
public:
    // Connections that may wait for their hello at the same time.
    static constexpr size_t kMaxUnproven = 4;

    CustomerDisplayLink(DisplayLinkSource& source, Logger& logger, DisplayLinkOptions options = {},
                        QObject* parent = nullptr);
    ~CustomerDisplayLink() override;

    // Starts following the settings: runs the first apply without waiting.
    void attach();
    // Ends the display process without waiting; the status does not change.
    void stop();
    // Starts the display afresh with the count of automatic restarts reset.
    QCoro::Task<void> restart();
    // Asks a connected display to read its advertising folder again.
    void reloadAds();

    void displaySettingsChanged();
    void configChanged();
    void stateChanged();

    DisplayStatus status() const { return m_status; }

    static QString adsDirectoryOf(const QString& dataDir);
    static QStringList listAdImages(const QString& folder);

    // The current launch, for diagnostics and tests.
    qint64 processId() const;
    quint16 port() const;
    QString token() const { return m_token; }
    int restarts() const { return m_restarts; }
    bool hasClient() const { return m_client != nullptr; }

signals:
    // Every status set, also when it equals the previous one.
    void statusChanged(DisplayStatus status);
    // Each settings change has been applied (a display started, or none).
    void applied();

private:
    QCoro::Task<void> apply();
    QCoro::Task<void> applyOnce();
    void launch();
    QCoro::Task<void> shutdown();
    void onClient();
    void onLine(LinkConnection* connection, const QByteArray& line);
    void forgetUnproven(LinkConnection* connection);
    void onProcessExit(QProcess* process, int exitCode);
    void scheduleState();
    void endStateWindow();
    void sendState();
    void sendConfig();
    void write(const Json& message);
    void setStatus(DisplayStatus status);
    void log(const QString& message);
    void closeServer();

    DisplayLinkSource& m_source;
    Logger& m_logger;
    DisplayLinkOptions m_options;
    QPointer<QTcpServer> m_server;
    QPointer<LinkConnection> m_client;
    // Connections that have not said hello yet, oldest first.
    std::deque<QPointer<LinkConnection>> m_unproven;
    QPointer<QProcess> m_process;
    QString m_token;
    QString m_monitorId;
    bool m_stopping = false;
    // Set while the link is destroyed: the waits it ends then stop where they are.
    bool m_destroying = false;
    int m_restarts = 0;
    QTimer m_stateTimer;
    bool m_statePending = false;
    QTimer m_restartTimer;
    DisplayStatus m_status = DisplayStatus::off;
    quint64 m_applyRequested = 0;
    quint64 m_applyDone = 0;
    bool m_applying = false;
};

}  // namespace corvel
