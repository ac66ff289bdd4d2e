#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace corvel {

// Every icon of the interface. Icons that point along the reading direction (back, log out, backspace) are
// mirrored right to left.
enum class Icon {
    // Status and feedback
    Error,
    Warning,
    Info,
    CheckCircle,
    CancelCircle,
    Question,
    Check,
    Close,
    Backspace,
    Clock,
    Hourglass,
    // Payment
    Cash,
    Card,
    Contactless,
    Wallet,
    Send,
    // Server link
    Cloud,
    CloudUpload,
    CloudDone,
    CloudOff,
    Sync,
    SyncProblem,
    Refresh,
    Restart,
    Restore,
    Wifi,
    Database,
    // Documents and printing
    Printer,
    PrinterOff,
    Document,
    Receipt,
    Invoice,
    Edit,
    Save,
    Copy,
    Search,
    // Sale
    Box,
    Grid,
    Tag,
    ArrowUp,
    Barcode,
    Person,
    PersonAdd,
    PersonOff,
    Shop,
    Menu,
    Keyboard,
    ZoomIn,
    ZoomOut,
    Minus,
    Plus,
    PlusMinus,
    Numbers,
    Percent,
    Trash,
    Pause,
    More,
    Cart,
    AddCart,
    Held,
    Gift,
    Star,
    // Screens and settings
    Translate,
    Settings,
    Diagnostics,
    Logout,
    Back,
    Lock,
    LockOpen,
    PointOfSale,
    Swap,
    Eye,
    EyeOff,
    Dialpad,
    Shield,
    Admin,
    Palette,
    Monitor,
};

// The one set of line icons, drawn in code in any colour so they follow the theme and stay sharp at every scale.
// Drawings are kept by IconCache per icon, size, colour and device pixel ratio.
class IconSet {
public:
    static constexpr int kCount = static_cast<int>(Icon::Monitor) + 1;

    static QPixmap pixmap(Icon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0,
                          Qt::LayoutDirection direction = Qt::LeftToRight);
    static QIcon icon(Icon icon, const QColor& color, Qt::LayoutDirection direction = Qt::LeftToRight);
    // Draws straight onto a painter, centred in rect, for widgets that paint their own face.
    static void paint(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color);
    // One frame of the progress ring, its gap turned by angle degrees. Not kept: it changes every frame.
    static QPixmap ring(const QColor& color, int size, qreal devicePixelRatio, int angle);
    // Whether the icon's drawing reads fully; a drawing that does not is a fault of the set, not of the caller.
    static bool wellFormed(Icon icon);
};

}  // namespace corvel
