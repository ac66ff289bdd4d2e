/*
 * Picks the text under a sale's total: a rounding takes precedence, then a paid amount that
 * differs from the total, else an empty string.
 */
#include "ui/screens/pos/sale_figures_text.h"

#include <cmath>

#include "core/fmt.h"

namespace corvel {

QString saleFiguresText(const SaleFigures& figures, const Translate& tr, const std::function<QString(double)>& money) {
    const QString paid = Fmt::isolated(money(figures.paid));
    if (figures.rounded()) {
        return tr(
            QStringLiteral("pos.figures_rounded"),
            {{QStringLiteral("rounding"), Fmt::isolated(money(figures.rounding))}, {QStringLiteral("paid"), paid}});
    }
    // Doubles are compared with a tolerance: 10.0004 paid on 10 gives no line, 10.01 does.
    if (std::fabs(figures.paid - figures.total) >= 0.0005) {
        return tr(QStringLiteral("pos.figures_paid"), {{QStringLiteral("paid"), paid}});
    }
    return QString();
}

}  // namespace corvel
