#pragma once

#include <QColor>
#include <QString>

namespace corvel {

class Theme;

// Generates the application's style sheet from a theme: every colour from its scheme, every size through the
// theme's px(), the component shapes of its style.
//
// Widgets opt in through dynamic properties:
//   QPushButton  kind = "filled" | "outlined" | "text" | "key" | "icon"; danger = true (filled, red)
//   QFrame       card = true; dialogCard = true; divider = true; topBar = true; toast = "info" | "warning" | "error"
//   QLabel       role = "title" | "headline" | "body" | "caption" | "display" | "barTitle"; toast = as its bar
// (no descendant selectors: each costs a walk up the parents of every label at every theme change)
class StyleSheetBuilder {
public:
    static QString build(const Theme& theme);
    // A colour as the style sheet writes it: "#rrggbb" when opaque, else "rgba(r, g, b, a)".
    static QString css(const QColor& color);
    static QColor withOpacity(QColor color, double opacity);
    // The colour of a state layer (hover, press) of overlay over base.
    static QColor blend(const QColor& base, const QColor& overlay, double amount);
};

}  // namespace corvel
