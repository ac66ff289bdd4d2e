#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "ui/theme/color_scheme.h"
#include "ui/theme/pos_look.h"
#include "ui/theme/theme_inputs.h"

class QObject;

namespace corvel {

enum class UiStyle { Modern, Classic, Contrast };

// Colours with a fixed meaning in every theme.
struct StatusColors {
    static QColor danger() { return QColor::fromRgba(0xFFDC2626u); }
    static QColor warning() { return QColor::fromRgba(0xFFEA580Cu); }
};

// The shapes of one style, in design pixels (before the interface scale).
struct ThemeShapes {
    int cardRadius = 12;
    int buttonRadius = 24;
    int borderWidth = 1;
    int fieldRadius = 4;
    int dialogRadius = 12;
    int menuRadius = 4;
    int chipRadius = 8;
    int listTileRadius = 0;
    int toastRadius = 4;
};

// Sizes of the controls a finger must hit, in design pixels.
struct TouchSizes {
    QSize filledButton;
    QSize outlinedButton;
    int filledTextSize = 16;
    int filledTextWeight = 600;
    int fieldHeight = 48;
    int keypadKey = 56;
};

// The whole look of the interface, built by buildTheme from ThemeInputs. A value: a settings change builds a
// new one. Every size a screen lays out goes through px(), the one place the interface scale is applied.
class Theme {
public:
    ThemeInputs inputs;
    UiStyle style = UiStyle::Classic;
    ColorScheme scheme;
    ThemeShapes shapes;
    TouchSizes touchSizes;
    std::optional<PosLook> posLook;
    QColor pageBackground;
    QStringList fontFamilies;  // the family, then its fallbacks, as named (font holds the installed ones)
    QString monospaceFamily;
    QFont font;
    QPalette palette;
    QString styleSheet;

    // Design pixels to device-independent pixels at the interface scale.
    int px(double designPixels) const;
    double scale() const { return inputs.scale; }
    bool rightToLeft() const { return inputs.rightToLeft(); }
    Qt::LayoutDirection direction() const { return rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight; }
    // A font of the theme's families at a design pixel size and weight.
    QFont fontAt(double designPixelSize, int weight = 400) const;

    // The theme installed for context (ThemeApplier): the nearest ancestor's, else the application's, else the
    // default theme.
    static const Theme& of(const QObject* context);
    static constexpr const char* themeProperty = "corvelTheme";
};

using ThemePtr = std::shared_ptr<const Theme>;

}  // namespace corvel

Q_DECLARE_METATYPE(corvel::ThemePtr)
