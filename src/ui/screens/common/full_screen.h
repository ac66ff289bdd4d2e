#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

namespace corvel {

// The window asked to be full screen, or to leave it, as the window manager answers: the setting that brings the
// window back the same way at the next start is saved only once the window is so (from the settings' switch and
// from the main menu alike).
class FullScreen {
public:
    // Asks the window manager to make window full screen (or to leave it) and waits for its answer: true once the
    // window really is as asked. A request it refuses or leaves unanswered gives false, the window's asked state
    // put back: the toolkit takes the asked state for the window's own until the window manager acts.
    static QCoro::Task<bool> set(QPointer<QWidget> window, bool fullScreen);
    // The same, and the cashier told over page when the window manager did not do it.
    static QCoro::Task<bool> ask(QPointer<QWidget> window, QPointer<QWidget> page, bool fullScreen);
    // What the window manager made of the window, not what was asked of it: a full-screen window covers its screen.
    static bool coversScreen(const QWidget& window);
};

}  // namespace corvel
