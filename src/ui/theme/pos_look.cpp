/*
 * Supplies the sale screen's colours from the theme's own look or, failing that, from its colour
 * scheme, and makes the header's brush from them.
 */
#include "ui/theme/pos_look.h"

#include <QLinearGradient>

#include "ui/theme/color_scheme.h"
#include "ui/theme/theme.h"

namespace corvel {

PosLook PosLook::of(const QObject* context) {
    const Theme& theme = Theme::of(context);
    return theme.posLook ? *theme.posLook : fromScheme(theme.scheme);
}

PosLook PosLook::fromScheme(const ColorScheme& scheme) {
    PosLook look;
    // Container colours may be unset in a scheme; the plain primary pair then steps in.
    look.headerColor = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
    look.onHeader = scheme.onPrimaryContainer.isValid() ? scheme.onPrimaryContainer : scheme.onPrimary;
    look.panelColor = Qt::transparent;
    return look;
}

QBrush PosLook::headerBrush(const QRect& rect, Qt::LayoutDirection direction) const {
    if (!headerGradient) {
        return QBrush(headerColor);
    }
    const bool rtl = direction == Qt::RightToLeft;
    // Only x differs between the two ends, so the gradient is horizontal; swapping them mirrors it
    // for right-to-left.
    QLinearGradient gradient(rtl ? rect.right() : rect.left(), 0, rtl ? rect.left() : rect.right(), 0);
    gradient.setColorAt(0, headerGradient->first);
    gradient.setColorAt(1, headerGradient->second);
    return QBrush(gradient);
}

}  // namespace corvel
