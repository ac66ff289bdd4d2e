#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/controls/route.h"
#include "ui/controls/toast_host.h"

namespace corvel {

// The one window's stack of routes. Pages fill the area; dialogs are a card centred over a scrim. Only the top
// route gets input: clicks, keys, wheel and touch aimed below it are dropped, and focus cannot move below it.
// Escape presses the top route's escape key (Route::markEscapeKey); Escape on a route without one, or a click on
// the scrim, dismisses a dismissible dialog with its cancel result. Toasts, the cover (the
// lock screen) and the bottom panel (the on-screen keyboard) sit above every route.
//
//     QPointer<Screen> self = this;
//     const std::optional<int> answer = co_await nav.pushFor<int>(route);
//     if (!self || !nav.isCurrent(m_route)) co_return;   // the screen went away or another route is on top
//
// A route's result arrives on a later turn of the event loop, never inside the click that finished it.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    // Finishes every route with its cancel result, so no awaiting code is left hanging.
    ~Navigator() override;

    // Shows route on top (the navigator takes it) and completes with its result when it finishes.
    QCoro::Task<QVariant> push(Route* route);
    // push, with the result as T; none for the cancel result (or a result of another type).
    template <typename T>
    QCoro::Task<std::optional<T>> pushFor(Route* route) {
        const QVariant result = co_await push(route);
        if (result.isNull() || !result.canConvert<T>()) {
            co_return std::nullopt;
        }
        co_return result.value<T>();
    }
    // Shows a page without waiting for it (the root's pages).
    Route* show(Route* route);

    bool isCurrent(const Route* route) const { return route != nullptr && current() == route; }
    // The route is on top and nothing covers it: the test for screens that read keys for the whole window.
    bool hasInput(const Route* route) const { return isCurrent(route) && !isCovered(); }
    Route* current() const;
    // The route whose page or dialog holds widget, or null.
    Route* routeOf(const QWidget* widget) const;
    int depth() const { return static_cast<int>(m_entries.size()); }

    // Dismisses the top route when it is a dismissible dialog; true when it did.
    bool dismissTop();
    // What Escape does: presses the top route's escape key when the cashier could press it, else dismissTop().
    // True when the key was pressed or the dialog dismissed.
    bool escapeTop();
    // Finishes every route, top first, with its cancel result.
    void closeAll();

    ToastHost& toasts() { return *m_toasts; }

    // The panel docked at the bottom of the window (the on-screen keyboard). The navigator parents it, keeps it
    // above routes and toasts, gives it the full width and the height of its size hint while it is visible, and
    // moves pages, dialog cards and toasts above it. The panel only shows and hides itself; its input is never
    // blocked (it belongs to no route). Null removes it (the caller keeps ownership then).
    void setBottomPanel(QWidget* panel);
    QWidget* bottomPanel() const { return m_bottomPanel; }
    // The cover (the lock screen): while it is visible it fills the route area above every route, toast and
    // overlay, and takes all input and focus from the routes, which stay as they are underneath (Escape dismisses
    // nothing). The bottom panel stays above it and usable. Null removes it (the caller keeps ownership then).
    void setCover(QWidget* cover);
    QWidget* cover() const { return m_cover; }
    bool isCovered() const { return m_cover && !m_cover->isHidden(); }

    // Any other widget to keep above the routes (it places itself); setBottomInset reserves room by hand.
    void addOverlay(QWidget* overlay);
    void setBottomInset(int pixels);
    int bottomInset() const { return m_bottomInset; }
    // The part of the navigator that routes use: everything above the bottom inset.
    QRect routeArea() const;

    // The navigator of the window that holds widget (an ancestor, else one inside the same window).
    static Navigator* of(const QWidget* widget);

signals:
    void currentChanged(Route* route);
    void bottomInsetChanged(int pixels);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Entry {
        Route* route;
        QWidget* frame;  // the page itself, or the scrim holding the dialog card
        QPointer<QWidget> savedFocus;
    };

    bool attach(Route* route);
    void onFinished(Route* route);
    void layoutEntry(const Entry& entry);
    // The height at the foot of the route area that the page under a dialog keeps for messages (NoticePlace).
    int noticeFootUnder(const Entry& entry) const;
    void layoutAll();
    void placeToasts();
    void raiseOverlays();
    void layoutBottomPanel();
    void coverShownOrHidden(bool shown);
    void focusCover();
    bool isInRoutes(const QWidget* widget) const;
    void focusTop();
    bool isBelowTop(const QWidget* widget) const;
    bool isInTop(const QWidget* widget) const;

    std::vector<Entry> m_entries;
    ToastHost* m_toasts = nullptr;
    std::vector<QPointer<QWidget>> m_overlays;
    QPointer<QWidget> m_bottomPanel;
    QPointer<QWidget> m_cover;
    QPointer<QWidget> m_focusBeforeCover;
    int m_bottomInset = 0;
    bool m_closing = false;
    bool m_destroying = false;
};

}  // namespace corvel
