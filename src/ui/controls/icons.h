#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace corvel {

enum class IconKind { Error, Warning, Info, Check, Close, Backspace };

// Small line icons drawn in code, in any colour and size, so they follow the theme and stay sharp at every
// scale. The backspace icon points to the start of the reading direction.
class Icons {
public:
    static QPixmap pixmap(IconKind kind, const QColor& color, int size, qreal devicePixelRatio = 1.0,
                          Qt::LayoutDirection direction = Qt::LeftToRight);
    static QIcon icon(IconKind kind, const QColor& color, Qt::LayoutDirection direction = Qt::LeftToRight);
};

}  // namespace corvel
