#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/corvel_application.h"

// The program's own application object, so errors escaping event handlers take the program's road.
int main(int argc, char** argv) {
    if (!std::getenv("TZ")) {
        setenv("TZ", "Europe/Paris", 1);
    }
    tzset();
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    qputenv("CORVEL_ALLOWED_DOMAIN", "localhost");
    corvel::CorvelApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
