#pragma once

#include <QString>

#include "ui/controls/icon_set.h"

class QPushButton;
class QWidget;

namespace corvel {

// Buttons of the theme that carry an icon of the set in the colour their kind draws text with.
class IconButtons {
public:
    // An icon-only button with a tooltip, which is also its accessible name.
    static QPushButton* make(Icon icon, const QString& tooltip, QWidget* parent);
    // Sets a button's icon, following the reading direction, at the size its kind shows icons.
    static void setIcon(QPushButton* button, Icon icon);
};

}  // namespace corvel
