#include "ui/screens/common/full_screen.h"

#include <qcoro/qcorotimer.h>

#include <QScreen>
#include <chrono>

#include "l10n/tr_context.h"
#include "ui/controls/dialogs.h"

namespace corvel {

QCoro::Task<bool> FullScreen::ask(QPointer<QWidget> window, QPointer<QWidget> page, bool fullScreen) {
    const bool done = co_await set(window, fullScreen);
    if (!done && page) {
        showToast(page, TrContext::tr(page, QStringLiteral("menu.fullscreen_refused")), false, true);
    }
    co_return done;
}

bool FullScreen::coversScreen(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen != nullptr && window.isVisible() && window.geometry().contains(screen->geometry());
}

QCoro::Task<bool> FullScreen::set(QPointer<QWidget> window, bool fullScreen) {
    if (!window) {
        co_return false;
    }
    if (window->isFullScreen() == fullScreen && coversScreen(*window) == fullScreen) {
        co_return true;
    }
    const Qt::WindowStates before = window->windowState();
    const QRect place = window->geometry();
    // Left: no longer over the whole screen, or moved (a window kept maximised may still cover a screen without
    // panels).
    const auto done = [&window, fullScreen, place] {
        return fullScreen ? coversScreen(*window) : (!coversScreen(*window) || window->geometry() != place);
    };
    window->setWindowState(fullScreen ? (before | Qt::WindowFullScreen) : (before & ~Qt::WindowFullScreen));
    // The window manager answers when it has done it; give it a moment. What it did is read from the window's
    // place on the screen: the asked state reads as done at once.
    for (int waited = 0; waited < 2000 && window && !done(); waited += 50) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    if (!window) {
        co_return false;
    }
    if (!done()) {
        // Refused: the toolkit would take the window for what was asked, and the next request for nothing.
        window->setWindowState(fullScreen ? (window->windowState() & ~Qt::WindowFullScreen)
                                          : (window->windowState() | Qt::WindowFullScreen));
        co_return false;
    }
    co_return true;
}

}  // namespace corvel
