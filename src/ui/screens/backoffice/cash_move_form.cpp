/*
 * Turns the typed amount and reason into a cash move, or into nothing when either is unusable.
 */
#include "ui/screens/backoffice/cash_move_form.h"

#include "core/fmt.h"
#include "core/text_limits.h"

namespace corvel {

std::optional<CashMoveForm> CashMoveForm::read(const QString& amountText, const QString& reasonText) {
    const std::optional<double> amount = Fmt::parseNumber(amountText);
    const QString reason = TextLimits::capped(reasonText.trimmed(), TextLimits::kCashReason);
    // Put as "not above 0" so that NaN is refused too.
    if (!amount || !(*amount > 0) || reason.isEmpty()) {
        return std::nullopt;
    }
    return CashMoveForm{*amount, reason};
}

}  // namespace corvel
