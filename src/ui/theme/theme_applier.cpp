#include "ui/theme/theme_applier.h"

#include <QApplication>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace corvel {

namespace {

void ensureBaseStyle(QApplication& app) {
    // Fusion draws what the style sheet leaves alone the same way on every platform.
    if (app.style() == nullptr || app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
}

}  // namespace

void ThemeApplier::apply(QApplication& app, ThemePtr theme) {
    ensureBaseStyle(app);
    QPixmapCache::clear();
    app.setProperty(Theme::themeProperty, QVariant::fromValue(theme));
    app.setLayoutDirection(theme->direction());
    app.setPalette(theme->palette);
    app.setFont(theme->font);
    app.setStyleSheet(theme->styleSheet);
}

void ThemeApplier::apply(QWidget& window, ThemePtr theme) {
    window.setProperty(Theme::themeProperty, QVariant::fromValue(theme));
    window.setLayoutDirection(theme->direction());
    window.setPalette(theme->palette);
    window.setFont(theme->font);
    window.setStyleSheet(theme->styleSheet);
}

}  // namespace corvel
