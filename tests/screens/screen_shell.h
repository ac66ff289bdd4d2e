/*
 * Runs the startup screens in a real but undisplayed window, so that tests can click through them
 * as the application state changes. ScreenShell listens to the controller and, when the phase
 * changes, closes what is open and shows a new page; locking instead lays a cover over the current
 * page, which lets a sale come back untouched. Tests reach the result through the accessors, or
 * through onPage for each new page. The context is held by reference and must outlive the shell.
 */
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "state/app_context.h"
#include "state/app_controller.h"
#include "support/wait_until.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/startup/cashier_screen.h"
#include "ui/screens/startup/config_select_screen.h"
#include "ui/screens/startup/connection_screen.h"
#include "ui/screens/startup/lock_screen.h"
#include "ui/screens/startup/session_screen.h"
#include "ui/screens/startup/sync_screen.h"

namespace corvel::test {

// A stand-in for the application root: one window with a navigator, one screen per phase made afresh at each
// change of phase, the sale screen as a placeholder, and the lock screen as the navigator's cover.
class ScreenShell {
public:
    explicit ScreenShell(AppContext& context) : m_context(context) {
        m_window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_nav = new Navigator(&m_window);
        layout->addWidget(m_nav);
        m_window.resize(1280, 800);
        m_window.show();
        context.appController().listen(
            m_nav,
            [this](const AppState* previous, const AppState& next) {
                // A missing previous state counts as a change, so a first call shows a page too;
                // other state changes leave the page alone.
                if (previous == nullptr || previous->phase() != next.phase()) {
                    showPhase(next.phase());
                }
            },
            true);
    }
    ~ScreenShell() {
        // The cover is taken off before its widget is deleted, so the navigator is not left
        // holding it.
        m_nav->setCover(nullptr);
        delete m_lock;
    }

    Navigator& nav() { return *m_nav; }
    QWidget& window() { return m_window; }
    QWidget* page() const { return m_page; }
    LockScreen* lockScreen() const { return m_lock; }
    template <typename T>
    T* pageAs() const {
        return qobject_cast<T*>(m_page.data());
    }
    // Called with each new page just after it is shown.
    std::function<void(QWidget*)> onPage;

private:
    void showPhase(AppPhase phase) {
        if (phase == AppPhase::locked) {
            m_lock = new LockScreen(m_context);
            m_nav->setCover(m_lock);
            m_lock->show();
            return;
        }
        if (m_lock) {
            m_nav->setCover(nullptr);
            // Deletion waits for the event loop, because the change of phase may come from a
            // handler of the lock screen itself.
            m_lock->deleteLater();
            m_lock = nullptr;
            // Unlocking into another phase goes on below and builds a new page.
            if (phase == AppPhase::pos && m_page) {
                return;  // back to the sale, which stayed underneath
            }
        }
        m_nav->closeAll();
        QWidget* page = nullptr;
        switch (phase) {
            case AppPhase::connect:
                page = new ConnectionScreen(m_context, *m_nav);
                break;
            case AppPhase::selectConfig:
                page = new ConfigSelectScreen(m_context);
                break;
            case AppPhase::syncing:
                page = new SyncScreen(m_context);
                break;
            case AppPhase::session:
                page = new SessionScreen(m_context, *m_nav);
                break;
            case AppPhase::cashier:
                page = new CashierScreen(m_context);
                break;
            default: {
                auto* label = new QLabel(QStringLiteral("sale placeholder"));
                label->setObjectName(QStringLiteral("salePlaceholder"));
                page = label;
                break;
            }
        }
        // Set before the page is shown, so that code run by show or onPage already finds the new
        // page.
        m_page = page;
        m_nav->show(new Route(Route::Kind::Page, page));
        if (onPage) {
            onPage(page);
        }
    }

    AppContext& m_context;
    QWidget m_window;
    Navigator* m_nav;
    // Clears itself when the page is destroyed, so page() then gives null, not a dangling pointer.
    QPointer<QWidget> m_page;
    QPointer<LockScreen> m_lock;
};

// The top dialog card of the navigator with that object name, or null.
template <typename T = QWidget>
T* findDialog(Navigator& nav, const QString& name) {
    for (T* widget : nav.findChildren<T*>(name)) {
        // Hidden widgets of the same name are passed over, such as a closed dialog still awaiting
        // deletion.
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

inline void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}  // namespace corvel::test
