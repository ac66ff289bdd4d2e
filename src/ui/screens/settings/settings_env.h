#pragma once

#include "ui/screens/settings/settings_hooks.h"
#include "ui/screens/settings/settings_writer.h"

namespace corvel {

class AppContext;

// What every settings page works with: the application-wide holders, the one save routine and the hooks.
struct SettingsEnv {
    AppContext* context;
    SettingsWriter writer;
    SettingsHooks hooks;
};

}  // namespace corvel
