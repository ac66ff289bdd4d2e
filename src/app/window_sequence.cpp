#include "app/window_sequence.h"

namespace corvel {

void WindowSequence::prepare(WindowOperations& window) {
    window.setTitle(QStringLiteral("Corvel POS"));
    window.setMinimumSize(kMinimumSize);
    window.resize(kSize);
    window.centre();
}

// window by reference on purpose: the start-up owns it for the whole run.
QCoro::Task<void> WindowSequence::reveal(WindowOperations& window, QString posMonitor, bool fullScreen) {
    if (!posMonitor.isEmpty()) {
        // A monitor that is not connected leaves the window where the window manager put it.
        co_await window.placeOnMonitor(posMonitor);
    }
    co_await window.show();
    co_await window.focus();
    if (fullScreen) {
        co_await window.setFullScreen();
    }
}

}  // namespace corvel
