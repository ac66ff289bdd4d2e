/*
 * Finds the theme in force for an object and turns design sizes into pixels. Theme::of walks up
 * the parents, then asks the application, then falls back to a default theme. Sizes and fonts
 * share the rounding in px().
 */
#include "ui/theme/theme.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>
#include <cmath>

#include "ui/theme/theme_builder.h"

namespace corvel {

namespace {

const Theme* themeOf(const QObject* object) {
    const QVariant value = object->property(Theme::themeProperty);
    if (!value.isValid()) {
        return nullptr;
    }
    // The property's own ThemePtr keeps the theme alive once this copy is gone.
    const auto theme = value.value<ThemePtr>();
    return theme.get();
}

}  // namespace

int Theme::px(double designPixels) const {
    // Halves round away from zero: 14 at scale 1.25 is 17.5, so 18.
    return static_cast<int>(std::lround(designPixels * inputs.scale));
}

QFont Theme::fontAt(double designPixelSize, int weight) const {
    QFont f = font;
    f.setPixelSize(std::max(1, px(designPixelSize)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

const Theme& Theme::of(const QObject* context) {
    for (const QObject* object = context; object != nullptr; object = object->parent()) {
        if (const Theme* theme = themeOf(object)) {
            return *theme;
        }
    }
    if (const QObject* app = QCoreApplication::instance()) {
        if (const Theme* theme = themeOf(app)) {
            return *theme;
        }
    }
    static const Theme fallback = ThemeBuilder::build(ThemeInputs{});
    return fallback;
}

}  // namespace corvel
