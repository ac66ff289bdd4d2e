#pragma once

#include "ui/screens/settings/settings_page.h"

namespace corvel {

// The security page: the automatic lock, the stored credentials, the server user's rights and the cashier, the
// logout, and the about box.
class SecurityTabPage : public SettingsPage {
    Q_OBJECT
public:
    SecurityTabPage(SettingsEnv env, QWidget* parent = nullptr);
};

}  // namespace corvel
