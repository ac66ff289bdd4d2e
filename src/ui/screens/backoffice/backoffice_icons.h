#pragma once

#include <QColor>
#include <QIcon>

namespace corvel {

enum class BackofficeIcon { Upload, Edit, Print, Details, Refresh, Back, Receipt, Invoice, Plus, Minus, Cash, Card };

// The back-office screens' line icons, drawn in code in the theme's colours so they follow light and dark.
class BackofficeIcons {
public:
    static QIcon icon(BackofficeIcon kind, const QColor& color, Qt::LayoutDirection direction = Qt::LeftToRight);
};

}  // namespace corvel
