#pragma once

#include <QString>

#include "platform/platform_host.h"

namespace corvel {

// The desktop's preference from the GTK settings file ("gtk-application-prefer-dark-theme" in
// $XDG_CONFIG_HOME/gtk-3.0/settings.ini), which GNOME, Xfce and most X11 desktops keep; the title bar through the
// "_GTK_THEME_VARIANT" window property that their window managers read. Under any other platform plug-in the
// title bar is left alone.
class LinuxPlatformHost final : public PlatformHost {
public:
    // settingsFile: empty for the user's own GTK settings file.
    explicit LinuxPlatformHost(QString settingsFile = {});

    std::optional<int> appsUseLightTheme() const override;
    void setDarkTitleBar(QWindow& window, bool dark) override;

    static QString defaultSettingsFile();

private:
    QString m_settingsFile;
};

}  // namespace corvel
