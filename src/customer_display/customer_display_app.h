#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "core/clock.h"
#include "core/json.h"
#include "customer_display/display_config.h"
#include "customer_display/display_launch_args.h"
#include "customer_display/display_line_reader.h"
#include "customer_display/display_state.h"

namespace corvel {

class DisplayScreen;

// The display's clocks: reconnect attempts, the time without contact after which it ends, the advertising rescan,
// and where the time without contact is read (the system's monotonic clock when none is given).
struct DisplayAppTimings {
    int watchdogMs = 3000;
    int lostAfterMs = 20000;
    int adsRescanMs = 60000;
    std::shared_ptr<const Clock> clock;
};

// The customer display's window: it connects back to the point of sale with its token, shows what it is sent,
// and ends itself on "quit" or when it has been without a link for too long.
class CustomerDisplayApp final : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDisplayApp(DisplayLaunchArgs args, DisplayAppTimings timings = {}, QWidget* parent = nullptr);
    ~CustomerDisplayApp() override;

    // The thank-you panel's time for a configured number of seconds.
    static int thanksDurationMs(int seconds);

    const DisplayConfig& config() const { return m_config; }
    const DisplayState& state() const { return m_state; }
    bool showsThanks() const { return m_showThanks; }
    bool hasLogo() const { return !m_logo.isNull(); }
    const QStringList& ads() const { return m_ads; }
    bool connected() const { return m_socket != nullptr; }
    DisplayScreen* screen() const { return m_screen; }

    // One watchdog tick: reconnect, or end after a long time without contact.
    void watchdogTick();
    void loadAds();
    void handleLine(const QByteArray& line);

signals:
    // The process should end with this code.
    void finished(int exitCode);

protected:
    // Closing the window ends the process.
    void closeEvent(QCloseEvent* event) override;

private:
    void connectToPointOfSale();
    void onConnected(QTcpSocket* socket);
    void onDisconnected();
    void onReadyRead();
    void applyConfig(const Json& message);
    void applyState(DisplayState state);
    void endThanks();
    void redraw();
    void markContact();
    int64_t msSinceContact() const;

    DisplayLaunchArgs m_args;
    DisplayAppTimings m_timings;
    DisplayConfig m_config;
    DisplayState m_state;
    QImage m_logo;
    QString m_fontFamily = QStringLiteral("Segoe UI");
    QStringList m_ads;
    QPointer<QTcpSocket> m_socket;
    QPointer<QTcpSocket> m_attempt;
    std::unique_ptr<DisplayLineReader> m_reader;
    QTimer m_watchdog;
    QTimer m_adsTimer;
    QTimer m_thanksTimer;
    int64_t m_lastContactMicros = 0;
    // The nonce of the current connection's hello; the point of sale has proved the token when m_tillProven.
    QString m_nonce;
    bool m_tillProven = false;
    QString m_thankedRef;
    bool m_showThanks = false;
    DisplayScreen* m_screen = nullptr;
};

}  // namespace corvel
