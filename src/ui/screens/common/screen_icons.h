#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPushButton;
class QWidget;

namespace corvel {

enum class Glyph {
    Translate,
    Settings,
    Diagnostics,
    Refresh,
    Copy,
    Logout,
    Lock,
    LockOpen,
    Shop,
    PointOfSale,
    CloudDone,
    CloudOff,
    Person,
    Swap,
    Sync,
    SyncProblem,
    Eye,
    EyeOff,
    Dialpad,
    Shield,
    Back,
    Check,
    Database,
    Wifi,
};

// The line icons of the back-office and login screens, drawn in code so they follow the theme's colours and stay
// sharp at every scale. Arrows that point along the reading direction are mirrored right to left.
class ScreenIcons {
public:
    static QPixmap pixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio = 1.0,
                          Qt::LayoutDirection direction = Qt::LeftToRight);
    static QIcon icon(Glyph glyph, const QColor& color, Qt::LayoutDirection direction = Qt::LeftToRight);
    // An icon-only button of the theme with a tooltip, its icon in the widget's text colour.
    static QPushButton* iconButton(Glyph glyph, const QString& tooltip, QWidget* parent);
    // Sets a button's icon in the colour its kind draws text with.
    static void setButtonIcon(QPushButton* button, Glyph glyph);
};

}  // namespace corvel
