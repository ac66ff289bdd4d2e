#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <ctime>

// Every test binary runs in a fixed time zone (ctest sets TZ per binary; a direct run gets Europe/Paris) and
// with an application object, so event loops, timers and coroutines work.
int main(int argc, char** argv) {
    if (!std::getenv("TZ")) {
        setenv("TZ", "Europe/Paris", 1);
    }
    tzset();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
