/*
 * Builds the platform paths once with CORVEL_SUPPORT_DIR set and once without it, then compares
 * the two results.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "platform/platform_paths.h"

namespace corvel {
namespace {

TEST(PlatformPathsTest, TheInstallationSettingChoosesTheSupportFolder) {
    const QByteArray before = qgetenv("CORVEL_SUPPORT_DIR");
    qputenv("CORVEL_SUPPORT_DIR", "/srv/corvel/support/");
    const PlatformPaths chosen = PlatformPaths::system();
    qunsetenv("CORVEL_SUPPORT_DIR");
    const PlatformPaths standard = PlatformPaths::system();
    // The earlier value goes back before the first check, so a failing check cannot leave the
    // variable changed.
    if (!before.isEmpty()) {
        qputenv("CORVEL_SUPPORT_DIR", before);
    }

    // The slash at the end of the setting is dropped.
    EXPECT_EQ(chosen.applicationSupportDir(), "/srv/corvel/support");
    EXPECT_EQ(chosen.logsDir(), "/srv/corvel/support/logs");
    EXPECT_NE(standard.applicationSupportDir(), chosen.applicationSupportDir());
    EXPECT_FALSE(standard.applicationSupportDir().isEmpty());
    EXPECT_FALSE(standard.documentsDir().isEmpty());
}

}  // namespace
}  // namespace corvel
