/*
 * Works out the unit price a cart row shows and joins its detail line from the parts that apply,
 * with the caller supplying the texts and the money format.
 */
#include "ui/screens/pos/cart_line_view.h"

#include <QStringList>

#include "core/fmt.h"

namespace corvel {

double CartLineView::unitPrice(const CartLine& line, const ComputedLine& computed, bool showTaxes) {
    if (showTaxes || line.qty == 0 || line.discount >= 100) {
        return computed.unitPrice;
    }
    // A total of 18.00 for 2 units at 10 % off gives 18 / 2 / 0.9 = 10.00. For a return both total
    // and quantity are negative, so the price stays positive.
    return computed.totalIncluded / line.qty / (1 - line.discount / 100);
}

QString CartLineView::detail(const CartLine& line, double unitPrice, const Texts& texts, const QString& language,
                             const Money& money) {
    QStringList parts;
    if (line.qty < 0) {
        parts << texts.returnLine;
    }
    QString quantity = Fmt::qty(line.qty, language);
    if (const QString uom = line.product.uomName(); !uom.isEmpty()) {
        quantity += QLatin1Char(' ') + uom;
    }
    // Isolates keep the number, unit and price from being reordered in a right-to-left line.
    parts << Fmt::isolated(quantity) + QStringLiteral(" × ") + Fmt::isolated(money(unitPrice));
    if (line.discount > 0) {
        parts << texts.discount + QLatin1Char(' ') +
                     Fmt::isolated(Fmt::number(language, line.discount, 2) + QLatin1Char('%'));
    }
    if (line.manualPrice) {
        parts << texts.manualPrice;
    }
    if (!line.customerNote.isEmpty()) {
        parts << Fmt::isolated(line.customerNote);
    }
    return parts.join(QStringLiteral(" · "));
}

}  // namespace corvel
