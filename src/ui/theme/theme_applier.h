#pragma once

#include "ui/theme/theme.h"

class QApplication;
class QWidget;

namespace corvel {

// Installs a theme: on the application (palette, font, style sheet, reading direction) or on one window that
// keeps a look of its own. Installing again re-polishes every widget at once; widgets that lay themselves out
// from Theme::of re-read it on QEvent::StyleChange.
class ThemeApplier {
public:
    static void apply(QApplication& app, ThemePtr theme);
    static void apply(QWidget& window, ThemePtr theme);
};

}  // namespace corvel
