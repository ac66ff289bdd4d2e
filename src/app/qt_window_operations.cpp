#include "app/qt_window_operations.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <chrono>

namespace corvel {

namespace {

constexpr int kSettleMs = 1500;

}  // namespace

QtWindowOperations::QtWindowOperations(QWidget& window, MonitorPlacer placer)
    : m_window(&window), m_placer(std::move(placer)) {}

void QtWindowOperations::setTitle(const QString& title) {
    if (m_window) {
        m_window->setWindowTitle(title);
    }
}

void QtWindowOperations::resize(QSize size) {
    if (!m_window) {
        return;
    }
    // A screen smaller than the wanted size gets a window that fits it.
    if (const QScreen* screen = m_window->screen()) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    m_window->resize(size.expandedTo(m_window->minimumSize()));
}

void QtWindowOperations::setMinimumSize(QSize size) {
    if (!m_window) {
        return;
    }
    // A till's screen smaller than the least size (a 1024 x 600 panel) would get a window reaching past its edges,
    // its top and its keys out of reach where no window manager moves it: the least size is the screen's there.
    if (const QScreen* screen = m_window->screen()) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    m_window->setMinimumSize(size);
}

void QtWindowOperations::centre() {
    if (!m_window) {
        return;
    }
    const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect frame(QPoint(), m_window->size());
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
}

QCoro::Task<bool> QtWindowOperations::placeOnMonitor(QString monitorId) {
    if (!usable() || !m_placer) {
        co_return false;
    }
    QWidget& window = *m_window;
    const MonitorPlacer placer = m_placer;
    const bool placed = co_await placer(window, monitorId);
    co_return placed;
}

QCoro::Task<void> QtWindowOperations::show() {
    if (!usable()) {
        co_return;
    }
    m_window->show();
    QPointer<QWidget> window = m_window;
    std::function<bool()> done = [window] {
        return !window || (window->windowHandle() && window->windowHandle()->isExposed());
    };
    co_await settle(done);
}

QCoro::Task<void> QtWindowOperations::focus() {
    if (!usable()) {
        co_return;
    }
    m_window->raise();
    m_window->activateWindow();
    QPointer<QWidget> window = m_window;
    std::function<bool()> done = [window] { return !window || window->isActiveWindow(); };
    co_await settle(done);
}

QCoro::Task<void> QtWindowOperations::setFullScreen() {
    if (!usable()) {
        co_return;
    }
    m_window->showFullScreen();
    QPointer<QWidget> window = m_window;
    std::function<bool()> done = [window] { return !window || window->isFullScreen(); };
    co_await settle(done);
}

QCoro::Task<void> QtWindowOperations::settle(std::function<bool()> done) {
    const QDeadlineTimer deadline(kSettleMs);
    // Shared: a close ends the wait inside its own call, and the frame must not depend on this object after it.
    const std::shared_ptr<OneShotSignal> closed = m_closed;
    while (!done() && !deadline.hasExpired() && !closed->isSettled()) {
        co_await OneShotSignal::settledWithin(closed, std::chrono::milliseconds(15));
    }
}

void QtWindowOperations::close() {
    m_closed->settleNow();
}

}  // namespace corvel
