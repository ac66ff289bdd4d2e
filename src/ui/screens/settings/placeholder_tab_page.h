#pragma once

#include "ui/screens/settings/settings_page.h"

namespace corvel {

// The slot of a settings page that this build does not offer yet; it says so.
class PlaceholderTabPage : public SettingsPage {
    Q_OBJECT
public:
    PlaceholderTabPage(SettingsEnv env, const QString& titleKey, QWidget* parent = nullptr);
};

}  // namespace corvel
