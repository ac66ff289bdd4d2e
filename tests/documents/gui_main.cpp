#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <ctime>

// Documents are laid out with fonts and painted, which takes a GUI application (offscreen in the tests).
int main(int argc, char** argv) {
    if (!std::getenv("TZ")) {
        setenv("TZ", "Europe/Paris", 1);
    }
    tzset();
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
