#include <gtest/gtest.h>

#include "core/clock.h"

using namespace corvel;

TEST(ManualClock, SmallStepsAddUpOnBothClocks) {
    const QDateTime start(QDate(2026, 1, 31), QTime(10, 0, 0), Qt::UTC);
    ManualClock clock(start);
    // Key events a few hundred microseconds apart: the wall clock must not fall behind the monotonic one.
    for (int i = 0; i < 10; ++i) {
        clock.advanceMicros(300);
    }
    EXPECT_EQ(clock.monotonicMicros(), 3000);
    EXPECT_EQ(clock.nowUtc(), start.addMSecs(3));
    clock.advanceMicros(-3000);
    EXPECT_EQ(clock.nowUtc(), start);
    clock.advanceMs(2);
    EXPECT_EQ(clock.monotonicMicros(), 2000);
    EXPECT_EQ(clock.nowUtc(), start.addMSecs(2));
}
