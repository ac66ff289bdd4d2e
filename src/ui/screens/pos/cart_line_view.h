#pragma once

#include <QString>
#include <functional>

#include "domain/pos/cart_line.h"
#include "domain/pos/computed_line.h"

namespace corvel {

// What a row of the cart shows of one line: the unit price of its detail line and the detail line itself.
class CartLineView {
public:
    struct Texts {
        QString returnLine;   // "pos.return_line"
        QString discount;     // "pos.discount"
        QString manualPrice;  // "pos.manual_price"
    };
    using Money = std::function<QString(double)>;

    // With taxes shown, the price the line was priced at; otherwise the tax-included total brought back to one
    // unit before the discount, so the detail and the total agree. A quantity of 0 or a discount of 100 % or more
    // cannot be divided back: the priced unit price is shown.
    static double unitPrice(const CartLine& line, const ComputedLine& computed, bool showTaxes);
    // "RETURN · 2 kg × 4.20 € · Discount 10.00% · Manual price · note", the parts that apply.
    static QString detail(const CartLine& line, double unitPrice, const Texts& texts, const QString& language,
                          const Money& money);
};

}  // namespace corvel
