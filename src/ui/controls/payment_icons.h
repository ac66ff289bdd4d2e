#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace corvel {

enum class PayIcon {
    cash,
    card,
    contactless,
    wallet,
    lock,
    printerOff,
    clock,
    refresh,
    bin,
    checkCircle,
    question,
    cloudUp,
    cloudOff,
    hourglass,
    send,
    print,
    preview,
    document,
    addCart,
    cancel,
    error,
};

// The line icons of the payment, terminal, receipt and print-queue screens, drawn in code in any colour.
class PaymentIcons {
public:
    static QPixmap pixmap(PayIcon kind, const QColor& color, int size, qreal devicePixelRatio = 1.0);
    static QIcon icon(PayIcon kind, const QColor& color, int size = 24);
};

}  // namespace corvel
