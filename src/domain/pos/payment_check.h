#pragma once

#include <QString>
#include <optional>

namespace corvel {

// The verdict on the payment lines of a sale.
struct PaymentCheck {
    double due = 0;                // the due the check used: the cash due as soon as one line is cash
    double paid = 0;               // all lines, rounded to the currency
    double change = 0;             // to give back; 0 for a refund
    double remaining = 0;          // still to pay, never negative; 0 for a refund
    std::optional<QString> error;  // translation key of the first rule broken; none when acceptable

    bool ok() const { return !error.has_value(); }
    bool operator==(const PaymentCheck&) const = default;
};

}  // namespace corvel
