#pragma once

#include "core/currency_info.h"

namespace corvel {

struct ReceiptData;

// How a paid sale was settled, summed up the same way on every screen and ticket that shows it: the total, the
// cash rounding (signed, 0 when none) that brings it to the amount due, what was tendered and the change. They
// always add up: total + rounding = due = paid - change.
struct SaleFigures {
    double total = 0;
    double rounding = 0;
    double paid = 0;  // tendered, change included
    double change = 0;

    double due() const { return paid - change; }
    bool rounded() const { return rounding != 0; }

    // total is the sale's total before cash rounding; paid and change as the payment screen counted them. The
    // rounding is what is left between them, to the currency's step.
    static SaleFigures of(const CurrencyInfo& currency, double total, double paid, double change);
    static SaleFigures of(const ReceiptData& receipt);

    bool operator==(const SaleFigures&) const = default;
};

}  // namespace corvel
