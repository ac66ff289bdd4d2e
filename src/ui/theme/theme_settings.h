#pragma once

#include <QString>

#include "ui/theme/theme_inputs.h"

namespace corvel {

class AppSettings;

// The look the workstation's settings ask for: seed colour, dark flag, style, touch sizes, scale, language and
// the font setting resolved (a user family from the fonts folder under supportDir starts loading).
class ThemeSettings {
public:
    static ThemeInputs inputs(const AppSettings& settings, const QString& supportDir);
};

}  // namespace corvel
