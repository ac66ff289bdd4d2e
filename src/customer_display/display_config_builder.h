#pragma once

#include <QString>

#include "customer_display/display_config.h"
#include "customer_display/display_link_source.h"

namespace corvel {

class AppSettings;
class PosBootstrap;

// What the display link reads of the point of sale's settings and bootstrap.
class DisplayConfigBuilder {
public:
    // The "config" message: the display settings, the company and currency of the bootstrap (none: no name, no
    // logo, no symbol, two decimals) and the advertising folder under the application-support folder.
    static DisplayConfig build(const AppSettings& settings, const PosBootstrap* bootstrap, const QString& supportPath);
    static DisplayConfig withBootstrap(DisplayConfig config, const PosBootstrap* bootstrap);

    static DisplayLinkSettings linkSettingsOf(const AppSettings& settings);
    // True when a change of settings must restart the display (CustomerDisplayLink::displaySettingsChanged):
    // there were no settings before, or the display switch or one of the two monitors changed. Any other change
    // only sends a new configuration (CustomerDisplayLink::configChanged).
    static bool restartsDisplay(const AppSettings* previous, const AppSettings& next);
};

}  // namespace corvel
