/*
 * Checks what becomes of an error thrown in a coroutine that nobody awaits. spawn starts the task
 * and returns, the event loop resumes it later, and the exception ends up in the logger passed to
 * spawn. Smaller tests of newUuid and runTask follow.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QEventLoop>
#include <QTimer>

#include "core/app_exception.h"
#include "core/spawn.h"
#include "core/uuid.h"
#include "support/run_task.h"

using namespace corvel;

namespace {

class CaptureLogger : public Logger {
public:
    void debug(const QString&) override {}
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString& message, const QString& error, const QString&) override {
        errors.append(message + " | " + error);
    }
    QStringList errors;
};

QCoro::Task<void> failLater(bool* reached) {
    QTimer timer;
    timer.start(5);
    co_await timer;
    *reached = true;
    throw AppException("NETWORK", "offline", true);
}

// Runs a nested event loop and looks at done() every millisecond. After 2000 ms it returns in the
// same way, so callers must check their condition again.
void spinUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

TEST(Spawn, LogsAnEscapedErrorAsUnhandled) {
    CaptureLogger logger;
    bool reached = false;
    spawn(failLater(&reached), "sync", logger);
    EXPECT_FALSE(reached);  // started, not awaited
    spinUntil([&] { return !logger.errors.isEmpty(); });
    EXPECT_TRUE(reached);
    ASSERT_EQ(logger.errors.size(), 1);
    EXPECT_EQ(logger.errors.first(), "Unhandled error | sync: AppException(NETWORK: offline)");
}

TEST(Spawn, AnErrorAfterItsLogHasGoneIsToldWithoutIt) {
    // A start that ends (a restart on a restored file) takes its log with it; its work still in flight fails later.
    auto logger = std::make_unique<CaptureLogger>();
    bool reached = false;
    spawn(failLater(&reached), "sync", *logger);
    // No event loop has run yet, so the 5 ms timer is still pending and the failure comes after
    // the logger is destroyed.
    logger.reset();
    spinUntil([&] { return reached; });
    EXPECT_TRUE(reached);
}

TEST(Uuid, IsVersionFourText) {
    const QString a = newUuid();
    const QString b = newUuid();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 36);
    // In 8-4-4-4-12 text, index 14 starts the third group, with the version digit, and index 19
    // starts the fourth, where the variant allows only 8, 9, a or b.
    EXPECT_EQ(a[14], QLatin1Char('4'));
    EXPECT_TRUE(QString("89ab").contains(a[19]));
    EXPECT_EQ(a, a.toLower());
}

namespace {

QCoro::Task<int> failingValue() {
    QTimer timer;
    timer.start(1);
    co_await timer;
    throw AppException("TIMEOUT", "", true);
}

}  // namespace

TEST(RunTask, RethrowsTheTaskError) {
    EXPECT_THROW(corvel::test::runTask(failingValue()), AppException);
}
