#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPushButton;

namespace corvel {

enum class SaleGlyph { Search, PersonAdd, PersonOff, Gift, Percent, Loyalty, AddCart, Remove };

// The line icons of the sale dialogs, drawn in code in the theme's colours.
class SaleIcons {
public:
    static QPixmap pixmap(SaleGlyph glyph, const QColor& color, int size, qreal devicePixelRatio = 1.0);
    static QIcon icon(SaleGlyph glyph, const QColor& color);
    // Sets a button's icon in the colour its kind draws text with.
    static void setButtonIcon(QPushButton* button, SaleGlyph glyph);
};

}  // namespace corvel
