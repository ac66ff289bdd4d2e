#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>
#include <optional>

#include "ui/screens/common/pending_close.h"
#include "ui/theme/theme_inputs.h"

namespace corvel {

class ActivityFilter;
class AppContext;
class AppSettings;
class DragScrolling;
class Navigator;
class PendingCloseBanner;
class PlatformHost;
class RootShell;
class WheelGuard;

// The main window: the theme, language, reading direction and interface scale of the settings, rebuilt at every
// change of them; the navigator with the root page under every route and the on-screen keyboard over them; the
// application-wide activity record that postpones the inactivity lock; mouse drags scroll like fingers, and the
// wheel scrolls pages rather than changing the controls it passes over.
class CorvelApp final : public QWidget {
    Q_OBJECT
public:
    // platformHost, when given, must outlive the window.
    explicit CorvelApp(AppContext& context, PlatformHost* platformHost = nullptr, QWidget* parent = nullptr);
    ~CorvelApp() override;

    Navigator& navigator() const { return *m_navigator; }
    RootShell& shell() const { return *m_shell; }

    // What the look is built from: the settings' colour, dark mode, font, style, touch mode, language, and the
    // scale (a scale within 0.01 of 1 counts as 1).
    static ThemeInputs themeInputs(const AppSettings& settings, const QString& supportPath);

    // Asked to close while print jobs wait or a card payment waits for the terminal, the window stays and the
    // cashier chooses (see ClosingPrintJobs, ClosingCardPayment); true while that question or the wait it leads to
    // is under way.
    bool holdsCloseForPrints() const { return m_askingToClose || m_pendingClose.pending(); }
    // Closes for the system's shutdown (SIGTERM): nobody is there to answer a question nor to wait for the printer,
    // so the window closes as "close anyway" would. The print queue, ending with the program, logs each job it did
    // not print; a card payment still sent to the terminal stays saved with the cart for the next start to ask.
    void closeForShutdown();
    // The strip that says the window waits to close, with its cancel button; hidden when no close waits.
    PendingCloseBanner& pendingCloseBanner() const { return *m_pendingCloseBanner; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applySettings(const AppSettings& settings);
    QCoro::Task<void> askBeforeClosing();
    // After "cancel at the terminal and close": a card payment still kept as sent, whose cancel the terminal did not
    // confirm (the server or the terminal could not be reached).
    bool cancelUnconfirmed() const;
    QCoro::Task<void> tellCancelUnconfirmedAndClose();
    // Where the question opens: over the lock screen when it covers the window.
    QWidget* questionContext() const;
    // The till as the put-off close judges it: the documents waiting and whether a sale is under way.
    PendingClose::Till till() const;
    // Closes when the put-off close has nothing left to wait for, else says what it waits for.
    void reviewPendingClose();
    void cancelPendingClose();
    void startPendingClose(PendingClose::After after);
    // A card payment waits for the terminal's answer.
    bool terminalWaiting() const;

    AppContext& m_context;
    PlatformHost* m_platformHost;
    Navigator* m_navigator;
    RootShell* m_shell;
    std::unique_ptr<ActivityFilter> m_activity;
    std::unique_ptr<DragScrolling> m_dragScrolling;
    std::unique_ptr<WheelGuard> m_wheelGuard;
    std::optional<ThemeInputs> m_inputs;
    bool m_titleBarApplied = false;
    bool m_askingToClose = false;
    PendingClose m_pendingClose;
    PendingCloseBanner* m_pendingCloseBanner;
    QMetaObject::Connection m_saleWatch;
    bool m_closeConfirmed = false;
};

}  // namespace corvel
