#include "ui/theme/theme_applier.h"

#include <QApplication>
#include <QPixmapCache>
#include <QStyle>
#include <QWidget>

#include "ui/theme/base_style.h"

namespace corvel {

namespace {

void ensureBaseStyle(QApplication& app) {
    // Fusion draws what the style sheet leaves alone the same way on every platform. Set once: a new style
    // polishes every widget again (and under a style sheet, app.style() is the sheet's own proxy).
    constexpr const char* kBaseStyleSet = "corvelBaseStyleSet";
    if (!app.property(kBaseStyleSet).toBool()) {
        app.setStyle(new BaseStyle());
        app.setProperty(kBaseStyleSet, true);
    }
}

}  // namespace

void ThemeApplier::apply(QApplication& app, ThemePtr theme) {
    ensureBaseStyle(app);
    QPixmapCache::clear();
    app.setProperty(Theme::themeProperty, QVariant::fromValue(theme));
    if (app.layoutDirection() != theme->direction()) {
        app.setLayoutDirection(theme->direction());
    }
    // The style sheet first: palette and font changes after it re-resolve cheaply, while before it each would
    // re-polish every widget once more.
    if (app.styleSheet() != theme->styleSheet) {
        app.setStyleSheet(theme->styleSheet);
    }
    if (QApplication::palette() != theme->palette) {
        QApplication::setPalette(theme->palette);
    }
    if (QApplication::font() != theme->font) {
        QApplication::setFont(theme->font);
    }
}

void ThemeApplier::apply(QWidget& window, ThemePtr theme) {
    window.setProperty(Theme::themeProperty, QVariant::fromValue(theme));
    window.setLayoutDirection(theme->direction());
    window.setPalette(theme->palette);
    window.setFont(theme->font);
    window.setStyleSheet(theme->styleSheet);
}

}  // namespace corvel
