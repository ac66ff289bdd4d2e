#pragma once

#include <QString>
#include <optional>

#include "core/currency_info.h"
#include "domain/pos/cart_totals.h"

class QObject;

namespace corvel {

// The margin of the sale in progress over the products' costs (tax excluded). Lines whose product has no cost
// are counted apart and left out of both the margin and its base; reward lines take no part.
struct OrderMargin {
    double margin = 0;
    std::optional<double> percent;  // none when no line has a cost
    int linesWithoutCost = 0;

    static OrderMargin of(const CartTotals& totals);
    // "Margin 8,00 € (40,0 %) · 1 item(s) without cost" in context's language.
    static QString text(const QObject* context, const OrderMargin& margin, const CurrencyInfo& currency);
};

inline OrderMargin orderMargin(const CartTotals& totals) {
    return OrderMargin::of(totals);
}

}  // namespace corvel
