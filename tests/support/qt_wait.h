#pragma once

#include <gtest/gtest.h>

#include <QTest>

// Waits, turning the event loop, until a condition holds, then checks it with GoogleTest. Qt's own QTRY_* macros
// report to QTest, which a GoogleTest binary never reads: their failures would pass unseen.
#define CORVEL_WAIT_TRUE_MS(condition, ms) \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, ms)) << "waited for: " #condition
#define CORVEL_WAIT_TRUE(condition) CORVEL_WAIT_TRUE_MS(condition, 5000)
#define CORVEL_WAIT_EQ_MS(actual, expected, ms)                      \
    do {                                                             \
        QTest::qWaitFor([&] { return (actual) == (expected); }, ms); \
        EXPECT_EQ(actual, expected);                                 \
    } while (false)
#define CORVEL_WAIT_EQ(actual, expected) CORVEL_WAIT_EQ_MS(actual, expected, 5000)
