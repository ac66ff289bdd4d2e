#include "ui/theme/pos_look.h"

#include "ui/theme/color_scheme.h"
#include "ui/theme/theme.h"

namespace corvel {

PosLook PosLook::of(const QObject* context) {
    const Theme& theme = Theme::of(context);
    return theme.posLook ? *theme.posLook : fromScheme(theme.scheme);
}

PosLook PosLook::fromScheme(const ColorScheme& scheme) {
    PosLook look;
    look.headerColor = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
    look.onHeader = scheme.onPrimaryContainer.isValid() ? scheme.onPrimaryContainer : scheme.onPrimary;
    look.panelColor = Qt::transparent;
    return look;
}

}  // namespace corvel
