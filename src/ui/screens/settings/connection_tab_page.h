#pragma once

#include "ui/screens/settings/settings_page.h"

namespace corvel {

// The connection page: the server connection in use, a test through the diagnostics screen, and a change of
// connection by logging out.
class ConnectionTabPage : public SettingsPage {
    Q_OBJECT
public:
    ConnectionTabPage(SettingsEnv env, QWidget* parent = nullptr);
};

}  // namespace corvel
