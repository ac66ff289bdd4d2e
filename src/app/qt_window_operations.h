#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/window_operations.h"
#include "printing/one_shot_signal.h"

namespace corvel {

// The window operations on a real top-level widget.
class QtWindowOperations final : public WindowOperations {
public:
    // Moves a window onto a monitor by id, as the monitor listing names them.
    using MonitorPlacer = std::function<QCoro::Task<bool>(QWidget& window, QString monitorId)>;

    QtWindowOperations(QWidget& window, MonitorPlacer placer);

    void setTitle(const QString& title) override;
    void resize(QSize size) override;
    void setMinimumSize(QSize size) override;
    void centre() override;
    QCoro::Task<bool> placeOnMonitor(QString monitorId) override;
    QCoro::Task<void> show() override;
    QCoro::Task<void> focus() override;
    QCoro::Task<void> setFullScreen() override;
    void close() override;

private:
    bool usable() const { return m_window && !m_closed->isSettled(); }

    // Lets the window system catch up (exposure, activation) for at most a moment; never fails. done must live
    // until the wait ends.
    QCoro::Task<void> settle(std::function<bool()> done);

    QPointer<QWidget> m_window;
    MonitorPlacer m_placer;
    std::shared_ptr<OneShotSignal> m_closed = std::make_shared<OneShotSignal>();
};

}  // namespace corvel
