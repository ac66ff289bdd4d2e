#include "ui/screens/pos/order_margin.h"

#include <QStringList>

#include "core/fmt.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"

namespace corvel {

OrderMargin OrderMargin::of(const CartTotals& totals) {
    OrderMargin result;
    double base = 0;
    for (const ComputedLine& computed : totals.lines) {
        const double cost = computed.line.product.standardPrice();
        if (cost == 0) {
            ++result.linesWithoutCost;
            continue;
        }
        base += computed.totalExcluded;
        result.margin += computed.totalExcluded - cost * computed.line.qty;
    }
    if (base != 0) {
        result.percent = result.margin / base * 100;
    }
    return result;
}

QString OrderMargin::text(const QObject* context, const OrderMargin& margin, const CurrencyInfo& currency) {
    const QString language = S::of(context).languageCode();
    // Each figure in an isolate of its own: in Arabic the amount and its currency, and the percentage in its
    // parentheses, keep their order beside the label.
    QStringList parts{TrContext::tr(context, QStringLiteral("margin.label")),
                      Fmt::isolated(Fmt::money(margin.margin, currency, language))};
    if (margin.percent) {
        // Left to right whatever the language: the percentage has no letter to give its direction.
        parts << QChar(0x2066) + QStringLiteral("(") + Fmt::number(language, *margin.percent, 1) +
                     QStringLiteral(" %)") + QChar(0x2069);
    }
    if (margin.linesWithoutCost > 0) {
        parts << QStringLiteral("· ") + TrContext::tr(context, QStringLiteral("margin.no_cost"),
                                                      {{QStringLiteral("n"), margin.linesWithoutCost}});
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace corvel
