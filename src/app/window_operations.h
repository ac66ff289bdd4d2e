#pragma once

#include <qcoro/qcorotask.h>

#include <QSize>
#include <QString>

namespace corvel {

// What start-up asks of the window manager for the main window, one call per step, so the order of the steps can
// be checked without a screen.
class WindowOperations {
public:
    virtual ~WindowOperations() = default;

    virtual void setTitle(const QString& title) = 0;
    virtual void resize(QSize size) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    // Centres the window on the screen the window manager gives it.
    virtual void centre() = 0;
    // Moves the window onto the monitor with that id (leaving full screen); false when no monitor has it.
    virtual QCoro::Task<bool> placeOnMonitor(QString monitorId) = 0;
    virtual QCoro::Task<void> show() = 0;
    virtual QCoro::Task<void> focus() = 0;
    virtual QCoro::Task<void> setFullScreen() = 0;
    // Ends every step still waiting for the window manager, inside this call, and makes the later steps do
    // nothing: at exit no event loop is left to end those waits.
    virtual void close() {}
};

}  // namespace corvel
