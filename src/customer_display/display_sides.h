#pragma once

#include <QRectF>

namespace corvel {

// Boxes at the start or end of a row in the reading direction.
class DisplaySides {
public:
    static QRectF atStart(const QRectF& row, double width, bool rtl) {
        return rtl ? QRectF(row.right() - width, row.top(), width, row.height())
                   : QRectF(row.left(), row.top(), width, row.height());
    }
    static QRectF atEnd(const QRectF& row, double width, bool rtl) { return atStart(row, width, !rtl); }
    // The row without width taken from its start.
    static QRectF afterStart(const QRectF& row, double width, bool rtl) {
        return rtl ? QRectF(row.left(), row.top(), row.width() - width, row.height())
                   : QRectF(row.left() + width, row.top(), row.width() - width, row.height());
    }
};

}  // namespace corvel
