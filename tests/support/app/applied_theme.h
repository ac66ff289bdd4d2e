#pragma once

#include <QApplication>
#include <QLocale>
#include <memory>

#include "l10n/s_delegate.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

namespace corvel::test {

// The look and texts of the program in a language, at a zoom, with the mouse or by touch, as the settings give them.
inline void applyTheme(const QString& language, double scale, bool touch) {
    ThemeInputs in;
    in.language = language;
    in.scale = scale;
    in.touch = touch;
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(in)));
    SDelegate::install(qApp, QLocale(language));
}

}  // namespace corvel::test
