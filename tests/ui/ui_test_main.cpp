#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <ctime>

#include "l10n/s_delegate.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

// Widget tests need a QApplication, with the default theme and French installed as the application starts.
int main(int argc, char** argv) {
    if (!std::getenv("TZ")) {
        setenv("TZ", "Europe/Paris", 1);
    }
    tzset();
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    corvel::ThemeApplier::apply(app, std::make_shared<const corvel::Theme>(corvel::buildTheme({})));
    corvel::SDelegate::install(&app, QLocale(QStringLiteral("fr")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
