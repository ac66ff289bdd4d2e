#pragma once

#include <QWidget>

namespace corvel {

class TopBar;

// Stands in for the settings screen: a title bar with a back button over an empty page.
class SettingsPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPlaceholder(QWidget* parent = nullptr);
};

}  // namespace corvel
