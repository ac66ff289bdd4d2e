/*
 * Derives a complete Theme from a few plain inputs. ThemeBuilder::build picks the style, generates
 * the colour scheme from the seed, adjusts it for that style, then fills in shapes, touch sizes,
 * the PosLook and the fonts. The palette and style sheet come last, because they are computed from
 * the fields set before them. The helpers above it share no state: each works only from its
 * arguments, so the order of calls in build is what keeps the parts consistent.
 */
#include "ui/theme/theme_builder.h"

#include "ui/theme/color_math.h"
#include "ui/theme/font_resolver.h"
#include "ui/theme/style_sheet_builder.h"

namespace corvel {

namespace {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor lerp(const QColor& a, const QColor& b, double t) {
    // Each channel, alpha included, is rounded on its own: from 0 to 100 at t = 0.55 gives 55.
    const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

// The brightness a text on this colour must contrast with: dark below a relative luminance of about 0.34.
bool isDarkColor(const QColor& color) {
    const double y = (0.2126 * ColorMath::linearized(color.red()) + 0.7152 * ColorMath::linearized(color.green()) +
                      0.0722 * ColorMath::linearized(color.blue())) /
                     100.0;
    // Squaring avoids a root: luminance 0.30 gives 0.1225 and counts as dark, 0.40 gives 0.2025
    // and counts as light.
    return (y + 0.05) * (y + 0.05) <= 0.15;
}

ThemeShapes shapesFor(UiStyle style) {
    ThemeShapes s;
    switch (style) {
        case UiStyle::Modern:
            // Values are positional, in the field order of ThemeShapes: card 14, button 12, border
            // 1, field 12, dialog 24, menu 14, chip 10, list tile 10, toast 12. Reordering the
            // struct's fields would silently shift them, since all are ints.
            s = {14, 12, 1, 12, 24, 14, 10, 10, 12};
            break;
        case UiStyle::Contrast:
            s = {6, 6, 2, 4, 6, 4, 8, 0, 4};
            break;
        case UiStyle::Classic:
            s = {12, 24, 1, 4, 12, 4, 8, 0, 4};
            break;
    }
    return s;
}

TouchSizes touchSizesFor(bool touch) {
    TouchSizes t;
    t.filledButton = touch ? QSize(64, 60) : QSize(64, 52);
    t.outlinedButton = touch ? QSize(64, 56) : QSize(64, 48);
    t.filledTextSize = touch ? 18 : 16;
    t.filledTextWeight = 600;
    t.fieldHeight = touch ? 56 : 48;
    t.keypadKey = touch ? 64 : 56;
    return t;
}

// Classic keeps the generated scheme as it is. The other styles change it in place, so this must
// run before the look, the page background and the palette read it.
void adjustScheme(ColorScheme& scheme, UiStyle style, const ThemeInputs& inputs) {
    if (style == UiStyle::Classic) {
        return;
    }
    if (!inputs.dark) {
        // In light mode the primary is the exact seed colour instead of the generated tone. The OR
        // forces full alpha, so a seed of 0x0000695C still gives an opaque colour.
        scheme.primary = QColor::fromRgba(inputs.seed | 0xFF000000u);
    }
    // Recomputed after the primary may have changed, since the generated on-primary was matched to
    // the old one.
    scheme.onPrimary = isDarkColor(scheme.primary) ? QColor(Qt::white) : QColor(Qt::black);
    if (style == UiStyle::Contrast) {
        // Contrast draws text in pure white or black and its outlines in the same ink, thinned by
        // opacity.
        const QColor ink = inputs.dark ? QColor(Qt::white) : QColor(Qt::black);
        scheme.outline = withOpacity(ink, inputs.dark ? 0.70 : 0.87);
        scheme.outlineVariant = withOpacity(ink, 0.54);
        scheme.onSurface = ink;
    }
}

PosLook lookFor(const ColorScheme& scheme, UiStyle style, const ThemeInputs& inputs) {
    if (style != UiStyle::Modern) {
        return PosLook::fromScheme(scheme);
    }
    PosLook look;
    look.headerColor = scheme.primary;
    look.onHeader = scheme.onPrimary;
    if (inputs.dark) {
        look.headerGradient = std::pair{scheme.primaryContainer, scheme.tertiaryContainer};
        // On-primary is dark in a dark theme (the primary is light) and would vanish on the dark gradient.
        look.onHeader = scheme.onPrimaryContainer;
    } else {
        const QColor seed = QColor::fromRgba(inputs.seed | 0xFF000000u);
        // The light gradient runs from the seed to a point just past halfway to the accent; an
        // unset tertiary gives way to the secondary.
        const QColor accent = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
        look.headerGradient = std::pair{seed, lerp(seed, accent, 0.55)};
    }
    look.panelColor = scheme.surfaceContainerLow.isValid() ? scheme.surfaceContainerLow : scheme.surface;
    return look;
}

QPalette paletteFor(const Theme& theme) {
    const ColorScheme& s = theme.scheme;
    QPalette p;
    // Active and inactive get the same colour, so a window looks the same when it loses focus.
    const auto both = [&p](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
    };
    both(QPalette::Window, theme.pageBackground);
    both(QPalette::WindowText, s.onSurface);
    both(QPalette::Base, s.surfaceContainerLowest);
    both(QPalette::AlternateBase, s.surfaceContainerLow);
    both(QPalette::Text, s.onSurface);
    both(QPalette::PlaceholderText, s.onSurfaceVariant);
    both(QPalette::Button, s.surfaceContainerHigh);
    both(QPalette::ButtonText, s.onSurface);
    both(QPalette::BrightText, s.error);
    both(QPalette::Highlight, s.primary);
    both(QPalette::HighlightedText, s.onPrimary);
    both(QPalette::Link, s.primary);
    both(QPalette::ToolTipBase, s.inverseSurface);
    both(QPalette::ToolTipText, s.onInverseSurface);
    both(QPalette::Light, s.surfaceBright);
    both(QPalette::Midlight, s.surfaceContainerHigh);
    both(QPalette::Mid, s.outlineVariant);
    both(QPalette::Dark, s.outline);
    both(QPalette::Shadow, s.shadow);
    // Disabled entries are set apart from the pairs above: text fades to 38% of the surface ink,
    // while the window keeps the page background.
    const QColor faded = withOpacity(s.onSurface, 0.38);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        p.setColor(QPalette::Disabled, role, faded);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, theme.pageBackground);
    p.setColor(QPalette::Disabled, QPalette::Base, s.surfaceContainerLow);
    p.setColor(QPalette::Disabled, QPalette::Button, withOpacity(s.onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(s.onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, faded);
    return p;
}

}  // namespace

// The match is exact and case-sensitive: "Modern" or an empty string gives Classic.
UiStyle ThemeBuilder::styleOf(const QString& style) {
    if (style == QLatin1String("modern")) {
        return UiStyle::Modern;
    }
    if (style == QLatin1String("contrast")) {
        return UiStyle::Contrast;
    }
    return UiStyle::Classic;
}

Theme ThemeBuilder::build(const ThemeInputs& inputs) {
    Theme theme;
    theme.inputs = inputs;
    // Written as a negated range so that NaN, which fails every comparison, also falls back to
    // 1.0. Both bounds are excluded. The corrected value lives in theme.inputs, not in the
    // caller's inputs, and must be in place before the first px() call.
    if (!(theme.inputs.scale > 0.25 && theme.inputs.scale < 8.0)) {
        theme.inputs.scale = 1.0;
    }
    theme.style = styleOf(inputs.style);
    const SchemeVariant variant = theme.style == UiStyle::Modern ? SchemeVariant::Vibrant : SchemeVariant::TonalSpot;
    theme.scheme = ColorScheme::fromSeed(inputs.seed, inputs.dark, variant);
    adjustScheme(theme.scheme, theme.style, inputs);
    theme.shapes = shapesFor(theme.style);
    theme.touchSizes = touchSizesFor(inputs.touch);
    theme.posLook = lookFor(theme.scheme, theme.style, inputs);
    theme.pageBackground = theme.style == UiStyle::Modern ? theme.scheme.surfaceContainerLowest : theme.scheme.surface;

    FontResolver::installSubstitutions();
    theme.fontFamilies = QStringList{inputs.fontFamily} + FontResolver::fallbackFamilies(inputs.fontFamily);
    theme.monospaceFamily = FontResolver::monospaceFamily();
    theme.font = QFont();
    theme.font.setFamilies(FontResolver::installedFamilies(theme.fontFamilies));
    // In pixels rather than points, so the size follows the interface scale alone: 14 at scale 1.5
    // is 21.
    theme.font.setPixelSize(theme.px(14));
    // Vertical hinting whatever the desktop's font configuration asks: the sizes and placements the screens are
    // fitted to (a field's Arabic line on its middle, three cart lines at the largest zoom) then hold on every
    // machine, and it is what the system gives by default.
    theme.font.setHintingPreference(QFont::PreferVerticalHinting);
    // Needs the adjusted scheme and the page background; the style sheet after it takes the whole
    // theme, so a field set later would not reach it.
    theme.palette = paletteFor(theme);
    theme.styleSheet = StyleSheetBuilder::build(theme);
    return theme;
}

}  // namespace corvel
