/*
 * Turns the desktop's light-theme value into a title-bar look; applyTitleBarTheme leaves the
 * window untouched and returns false when that value is missing.
 */
#include "platform/platform_host.h"

namespace corvel {

std::optional<bool> PlatformHost::titleBarDark(std::optional<int> appsUseLightTheme) {
    if (!appsUseLightTheme) {
        return std::nullopt;
    }
    return *appsUseLightTheme == 0;
}

bool PlatformHost::applyTitleBarTheme(QWindow& window) {
    const std::optional<bool> dark = titleBarDark(appsUseLightTheme());
    if (!dark) {
        return false;
    }
    setDarkTitleBar(window, *dark);
    return true;
}

}  // namespace corvel
