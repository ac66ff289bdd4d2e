#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "customer_display/display_state.h"
#include "state/app_phase.h"

class QStackedLayout;

namespace corvel {

class AppContext;
class AppController;
class AppDisplaySource;
class AppState;
class CustomerDisplayLink;
class Navigator;

// The home page of the window: one page for the application's current phase, replaced with a short cross-fade
// when the phase changes and kept while it does not. The lock screen is laid over every route, which stay as they
// are underneath; any other change of phase closes every route above this page first. Starts the application
// controller when first shown, and keeps the customer display's link for the whole run.
class RootShell final : public QWidget {
    Q_OBJECT
public:
    RootShell(AppContext& context, Navigator& navigator, QWidget* parent = nullptr);
    ~RootShell() override;

    // The phase whose page is shown (none before the first).
    std::optional<AppPhase> shownPhase() const { return m_shownPhase; }
    QWidget* page() const { return m_page; }
    // The lock screen while it covers the window, else null.
    QWidget* lockScreen() const { return m_lockScreen; }
    CustomerDisplayLink& displayLink() const { return *m_displayLink; }
    // What the link tells the customer display.
    const AppDisplaySource& displaySource() const { return *m_displaySource; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onPhase(AppPhase phase);
    void showPage(AppPhase phase, bool fade);
    void showLock();
    void hideLock();
    void closeRoutesAbove();
    // The sale as the customer display shows it.
    std::function<DisplayState()> saleForDisplay();

    AppContext& m_context;
    Navigator& m_navigator;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_lockScreen;
    std::optional<AppPhase> m_shownPhase;
    // The look the page was made in; identity only, never read.
    const void* m_pageTheme = nullptr;
    std::unique_ptr<AppDisplaySource> m_displaySource;
    std::unique_ptr<CustomerDisplayLink> m_displayLink;
    bool m_started = false;
};

}  // namespace corvel
