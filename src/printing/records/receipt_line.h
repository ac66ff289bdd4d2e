#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/json.h"

namespace corvel {

// One printed line of a receipt.
struct ReceiptLine {
    int64_t productId = 0;  // 0 for a reward line without product
    QString name;
    QString code;     // internal reference
    QString barcode;  // empty when none
    double qty = 0;   // negative for a return
    QString uom;
    double priceUnit = 0;
    double discount = 0;  // percent
    double subtotal = 0;
    double subtotalIncl = 0;
    QStringList taxLabels;
    std::optional<QString> note;  // the customer note

    // A line of the server's order record ("default_code", "price_subtotal", "customer_note"...).
    static ReceiptLine fromServer(const Json& line);
    // A line of the stored form.
    static ReceiptLine fromJson(const Json& line);
    Json toJson() const;

    bool operator==(const ReceiptLine&) const = default;
};

}  // namespace corvel
