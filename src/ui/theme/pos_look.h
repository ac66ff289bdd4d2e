#pragma once

#include <QBrush>
#include <QColor>
#include <QRect>
#include <optional>
#include <utility>

class QObject;

namespace corvel {

struct ColorScheme;

// The sale screen's own colours: its header (solid or a gradient from the start side to the end side of the
// reading direction) and its cart panel.
struct PosLook {
    QColor headerColor;
    QColor onHeader;
    std::optional<std::pair<QColor, QColor>> headerGradient;
    QColor panelColor;

    // The look of the theme in force at context; a theme without one gets it from its scheme.
    static PosLook of(const QObject* context);
    // Header in the primary container, no gradient, transparent panel.
    static PosLook fromScheme(const ColorScheme& scheme);

    // What the header is filled with over rect: the gradient runs from the start side to the end side of the
    // reading direction.
    QBrush headerBrush(const QRect& rect, Qt::LayoutDirection direction) const;
};

}  // namespace corvel
