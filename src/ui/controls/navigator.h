#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <vector>

#include "ui/controls/route.h"
#include "ui/controls/toast_host.h"

namespace corvel {

// The one window's stack of routes. Pages fill the area; dialogs are a card centred over a scrim. Only the top
// route gets input: clicks, keys, wheel and touch aimed below it are dropped, and focus cannot move below it.
// Escape or a click on the scrim dismisses a dismissible dialog with its cancel result. Toasts and overlays
// (the on-screen keyboard) sit above every route.
//
//     QPointer<Screen> self = this;
//     const QVariant answer = co_await nav.push(route);
//     if (!self || !nav.isCurrent(m_route)) co_return;   // the screen went away or is covered
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    // Finishes every route with its cancel result, so no awaiting code is left hanging.
    ~Navigator() override;

    // Shows route on top (the navigator takes it) and completes with its result when it finishes.
    QCoro::Task<QVariant> push(Route* route);
    // Shows a page without waiting for it (the root's pages).
    Route* show(Route* route);

    bool isCurrent(const Route* route) const { return route != nullptr && current() == route; }
    Route* current() const;
    int depth() const { return static_cast<int>(m_entries.size()); }

    // Dismisses the top route when it is a dismissible dialog; true when it did.
    bool dismissTop();
    // Finishes every route, top first, with its cancel result.
    void closeAll();

    ToastHost& toasts() { return *m_toasts; }

    // Room for a panel docked at the bottom of the window (the on-screen keyboard). addOverlay parents the panel
    // to the navigator and keeps it above routes and toasts; the panel places itself and reports the height it
    // covers with setBottomInset, which moves pages, dialog cards and toasts out of its way.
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
    void layoutAll();
    void raiseOverlays();
    void focusTop();
    bool isBelowTop(const QWidget* widget) const;
    bool isInTop(const QWidget* widget) const;

    std::vector<Entry> m_entries;
    ToastHost* m_toasts = nullptr;
    std::vector<QPointer<QWidget>> m_overlays;
    int m_bottomInset = 0;
    bool m_closing = false;
    bool m_destroying = false;
};

}  // namespace corvel
