#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <ctime>

// The keyboard's tests drive real widgets, so they need a widget application (offscreen under ctest).
int main(int argc, char** argv) {
    if (!std::getenv("TZ")) {
        setenv("TZ", "Europe/Paris", 1);
    }
    tzset();
    // Test discovery runs the binary without ctest's environment: never reach for a display.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
