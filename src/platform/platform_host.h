#pragma once

#include <optional>

class QWindow;

namespace corvel {

// What the host asks of the desktop beyond the window itself: the title bar's light or dark look follows the
// desktop's own preference when it can be read, and is left as the desktop draws it otherwise.
class PlatformHost {
public:
    virtual ~PlatformHost() = default;

    // The desktop's "applications use a light theme" value: 0 for a dark preference, anything else light; none
    // when it cannot be read.
    virtual std::optional<int> appsUseLightTheme() const = 0;
    // Asks for a dark or a light title bar on the window.
    virtual void setDarkTitleBar(QWindow& window, bool dark) = 0;

    // The title-bar rule: dark when the value is 0, light for any other value, nothing when it cannot be read.
    static std::optional<bool> titleBarDark(std::optional<int> appsUseLightTheme);
    // Applies the rule to a window; true when the title bar was set.
    bool applyTitleBarTheme(QWindow& window);
};

}  // namespace corvel
