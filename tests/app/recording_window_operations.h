/*
 * Records window calls as text in one shared list, so a test can compare a whole sequence, order
 * included. No real window is touched, and the asynchronous operations finish without suspending.
 */
#pragma once

#include <QStringList>

#include "app/window_operations.h"

namespace corvel::test {

// Window operations written down as text, one entry per call, e.g. "resize 1366x800", "place HDMI-2".
class RecordingWindowOperations final : public WindowOperations {
public:
    QStringList calls;
    // The ids placeOnMonitor knows.
    QStringList monitors;

    void setTitle(const QString& title) override { calls << QStringLiteral("title ") + title; }
    void resize(QSize size) override { calls << QStringLiteral("resize %1x%2").arg(size.width()).arg(size.height()); }
    void setMinimumSize(QSize size) override {
        calls << QStringLiteral("minimum %1x%2").arg(size.width()).arg(size.height());
    }
    void centre() override { calls << QStringLiteral("centre"); }
    // The call is recorded even when the id is unknown and the answer is false, so a failed
    // attempt still shows in the list.
    QCoro::Task<bool> placeOnMonitor(QString monitorId) override {
        calls << QStringLiteral("place ") + monitorId;
        co_return monitors.contains(monitorId);
    }
    QCoro::Task<void> show() override {
        calls << QStringLiteral("show");
        // Makes the body a coroutine; without it the function would end without returning its
        // task.
        co_return;
    }
    QCoro::Task<void> focus() override {
        calls << QStringLiteral("focus");
        co_return;
    }
    QCoro::Task<void> setFullScreen() override {
        calls << QStringLiteral("full screen");
        co_return;
    }
};

}  // namespace corvel::test
