// The title-bar rule over the desktop's preference as the GTK settings file holds it.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include "platform/linux_platform_host.h"

namespace corvel::test {
namespace {

// Replaces the preference and the native call, so the inherited applyTitleBarTheme can be checked
// by what it passes on.
class RecordingHost final : public PlatformHost {
public:
    // Empty means no preference can be read.
    std::optional<int> value;
    std::vector<bool> applied;
    std::optional<int> appsUseLightTheme() const override { return value; }
    void setDarkTitleBar(QWindow&, bool dark) override { applied.push_back(dark); }
};

TEST(PlatformHostTest, TitleBarFollowsTheDesktopPreference) {
    struct Case {
        const char* settings;  // null: no file
        // The inverse of the GTK key: 1 or true gives 0, and 0 gives 1. A missing key, another
        // section or an unknown word gives no value.
        std::optional<int> value;
    } cases[] = {
        {nullptr, std::nullopt},
        {"[Settings]\ngtk-application-prefer-dark-theme=1\n", 0},
        {"[Settings]\ngtk-application-prefer-dark-theme = true\n", 0},
        {"[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=0\n", 1},
        {"[Settings]\ngtk-theme-name=Adwaita\n", std::nullopt},
        {"[Other]\ngtk-application-prefer-dark-theme=1\n", std::nullopt},
        {"[Settings]\ngtk-application-prefer-dark-theme=maybe\n", std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so the null case really finds no file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        if (c.settings) {
            // Closed at the end of this block, which flushes the text before the host reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.settings);
        }
        EXPECT_EQ(LinuxPlatformHost(path).appsUseLightTheme(), c.value) << (c.settings ? c.settings : "no file");
    }

    QWindow window;
    RecordingHost host;
    EXPECT_FALSE(host.applyTitleBarTheme(window)) << "nothing readable: the title bar stays as drawn";
    host.value = 0;
    EXPECT_TRUE(host.applyTitleBarTheme(window));
    host.value = 1;
    host.applyTitleBarTheme(window);
    // Any value but 0 counts as light: 2 records false just as 1 does.
    host.value = 2;
    host.applyTitleBarTheme(window);
    // Three entries for four calls: the one without a preference never reached setDarkTitleBar.
    EXPECT_EQ(host.applied, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace corvel::test
