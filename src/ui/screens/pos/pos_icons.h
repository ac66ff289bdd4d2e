#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace corvel {

// The sale screen's own line icons, drawn in code in any colour.
enum class PosIcon {
    box,
    grid,
    category,
    arrowUp,
    barcode,
    clear,
    person,
    store,
    menu,
    keyboard,
    zoomIn,
    zoomOut,
    minus,
    plus,
    plusMinus,
    numbers,
    percent,
    note,
    trash,
    pause,
    pay,
    more,
    cart,
    check,
    cloudUpload,
    printer,
    held,
};

class PosIcons {
public:
    static void paint(QPainter& painter, PosIcon icon, const QRectF& rect, const QColor& color);
    static QIcon icon(PosIcon icon, const QColor& color, int size = 48);
};

}  // namespace corvel
