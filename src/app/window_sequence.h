#pragma once

#include <qcoro/qcorotask.h>

#include <QSize>
#include <QString>

#include "app/window_operations.h"

namespace corvel {

// How the main window comes up: its size, minimum and centring first, then, each step after the one before, the
// configured monitor, showing, focus and full screen.
class WindowSequence {
public:
    static constexpr QSize kSize{1366, 800};
    static constexpr QSize kMinimumSize{1024, 680};

    // Size, minimum size, title and centring: done at once, before the window is shown.
    static void prepare(WindowOperations& window);
    // The steps once the window is ready, in order; reads the settings "pos_monitor" and "full_screen".
    // window by reference on purpose: the start-up owns it for the whole run.
    static QCoro::Task<void> reveal(WindowOperations& window, QString posMonitor, bool fullScreen);
};

}  // namespace corvel
