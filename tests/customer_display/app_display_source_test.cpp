/*
 * Takes one display through its settings: off, on, a new welcome text, another monitor, off again.
 * Each change goes through the settings holder to the source, which the link follows, and shows up
 * as a link status, a process id or new lines in a trace file written by the child program.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "customer_display/app_display_source.h"
#include "customer_display/customer_display_link.h"
#include "display_test_support.h"
#include "support/app/test_app.h"
#include "support/run_task.h"

namespace corvel {
namespace {

using test::waitUntil;

// Callers pass the current state each time, so earlier changes stay: the welcome text update keeps
// the display switched on.
AppSettings with(const AppSettings& settings, AppSettings::Changes changes) {
    return settings.copyWith(changes);
}

// The settings holder drives the link: the display switch and the monitors restart the display, anything else
// only reaches it as a new configuration.
TEST(AppDisplaySource, SettingsDriveTheLink) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    // Set before the link starts its child, which inherits the environment.
    qputenv("CORVEL_DISPLAY_TRACE", trace.toUtf8());
    auto traceLines = [&] {
        QFile file(trace);
        // A trace file that does not exist yet counts as no lines.
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };

    test::TestApp app;
    int sold = 0;
    AppDisplaySource source(app.settings(), app.controller(), app.folder.path(), [&] {
        ++sold;
        return DisplayState{};
    });
    EXPECT_EQ(source.displayState(), DisplayState::inactive());  // not selling: the sale is not even asked
    EXPECT_EQ(sold, 0);
    EXPECT_EQ(source.displayConfig().adsDir, app.folder.path() + QStringLiteral("/ads"));
    EXPECT_EQ(source.displayConfig().companyName, QString());

    test::CaptureLogger logger;
    DisplayLinkOptions options;
    options.program = QStringLiteral(CORVEL_DISPLAY_TRACE_CHILD);
    // Declared after the source, logger and options, so it is destroyed before them.
    CustomerDisplayLink link(source, logger, options);
    source.follow(link);
    link.attach();
    ASSERT_TRUE(waitUntil([&] { return link.status() == DisplayStatus::off; }));

    test::runTask(app.settings().update(with(app.settings().state(), {.customerDisplay = true})));
    ASSERT_TRUE(waitUntil([&] { return link.status() == DisplayStatus::connected; }));
    // Kept to tell a display that went on running from one started anew.
    const qint64 pid = link.processId();
    ASSERT_TRUE(waitUntil([&] { return traceLines() >= 1; }));

    // A new welcome text reaches the running display, which draws again.
    const int drawn = traceLines();
    test::runTask(app.settings().update(with(app.settings().state(), {.customerWelcome = QStringLiteral("Salam")})));
    ASSERT_TRUE(waitUntil([&] { return traceLines() > drawn; }));
    EXPECT_EQ(link.processId(), pid);

    // Another customer monitor starts a new display there.
    test::runTask(app.settings().update(with(app.settings().state(), {.customerMonitor = QStringLiteral("LEFT")})));
    // The status alone could still be that of the old display, so a different process id is
    // awaited too.
    ASSERT_TRUE(waitUntil([&] { return link.status() == DisplayStatus::connected && link.processId() != pid; }));
    EXPECT_TRUE(logger.texts(LogLevel::info).last().startsWith(QStringLiteral("[customer display] started on RIGHT")))
        << "LEFT holds the till, so the display stays on the other monitor";

    test::runTask(app.settings().update(with(app.settings().state(), {.customerDisplay = false})));
    // Waits for the process id to clear as well, so the display is gone before the test ends.
    ASSERT_TRUE(waitUntil([&] { return link.status() == DisplayStatus::off && link.processId() == 0; }));
    qunsetenv("CORVEL_DISPLAY_TRACE");
}

}  // namespace
}  // namespace corvel
