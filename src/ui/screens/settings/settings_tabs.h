#pragma once

#include <QString>
#include <array>
#include <vector>

#include "ui/controls/icon_set.h"

namespace corvel {

// The pages of the settings screen, in the order of its tab bar.
enum class SettingsTab { connection, pos, printing, labels, interface, screens, database, permissions, security };

class SettingsTabs {
public:
    struct Info {
        SettingsTab tab;
        const char* labelKey;
        Icon icon;
        // Shown only while a point of sale's data is loaded.
        bool needsConfig;
    };

    static const std::array<Info, 9>& all();
    static const Info& info(SettingsTab tab);
    // The tabs offered: nine with a loaded point of sale, six without.
    static std::vector<SettingsTab> shown(bool configLoaded);
};

}  // namespace corvel
