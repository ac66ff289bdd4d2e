#pragma once

#include <QString>

namespace corvel {

// One tax group of a receipt: the base the group's taxes apply to and their amount.
struct ReceiptTaxGroup {
    QString name;
    double base = 0;
    double amount = 0;

    bool operator==(const ReceiptTaxGroup&) const = default;
};

}  // namespace corvel
