#include "domain/pos/payment_rules.h"

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

std::optional<QString> saleError(const CurrencyInfo& currency, bool hasCustomer, const std::vector<PaymentLine>& lines,
                                 const PaymentCheck& verdict, bool anyCash, double otherSum, double over) {
    // A non-finite amount is never a payment: it would compare as equal to anything. A line of 0,00 pays nothing;
    // it stands only on a sale of 0,00, where the screen adds it like on any other sale (and the sale is recorded
    // without it). A terminal would be asked to charge nothing, so it keeps the rule.
    const bool nothingDue = currency.compare(verdict.due, 0) == 0;
    const auto refused = [&currency, nothingDue](const PaymentLine& l) {
        if (!std::isfinite(l.amount)) {
            return true;
        }
        if (nothingDue && currency.compare(l.amount, 0) == 0 && !l.method.isTerminal()) {
            return false;
        }
        return l.amount <= 0;
    };
    if (std::any_of(lines.begin(), lines.end(), refused)) {
        return QStringLiteral("pay.err_amount_positive");
    }
    if (std::any_of(lines.begin(), lines.end(), [](const PaymentLine& l) { return !l.method.supported(); })) {
        return QStringLiteral("pay.err_unsupported_method");
    }
    if (!hasCustomer &&
        std::any_of(lines.begin(), lines.end(), [](const PaymentLine& l) { return l.method.requiresCustomer(); })) {
        return QStringLiteral("pay.err_customer_required");
    }
    if (currency.compare(verdict.paid, verdict.due) < 0) {
        return QStringLiteral("pay.err_insufficient");
    }
    if (over > 0 && !anyCash) {
        return QStringLiteral("pay.err_change_only_cash");
    }
    if (over > 0 && currency.compare(otherSum, verdict.due) > 0) {
        return QStringLiteral("pay.err_non_cash_exceeds");
    }
    return std::nullopt;
}

std::optional<QString> refundError(const CurrencyInfo& currency, bool hasCustomer,
                                   const std::vector<PaymentLine>& lines, const PaymentCheck& verdict) {
    if (std::any_of(lines.begin(), lines.end(),
                    [](const PaymentLine& l) { return !std::isfinite(l.amount) || l.amount >= 0; })) {
        return QStringLiteral("pay.err_refund_negative");
    }
    if (std::any_of(lines.begin(), lines.end(), [](const PaymentLine& l) { return !l.method.supported(); })) {
        return QStringLiteral("pay.err_unsupported_method");
    }
    if (!hasCustomer &&
        std::any_of(lines.begin(), lines.end(), [](const PaymentLine& l) { return l.method.requiresCustomer(); })) {
        return QStringLiteral("pay.err_customer_required");
    }
    if (currency.compare(verdict.paid, verdict.due) != 0) {
        return QStringLiteral("pay.err_refund_exact");
    }
    return std::nullopt;
}

}  // namespace

PaymentCheck PaymentRules::check(const CurrencyInfo& currency, bool hasCustomer, const std::vector<PaymentLine>& lines,
                                 double cashDue, double otherDue) {
    const bool anyCash =
        std::any_of(lines.begin(), lines.end(), [](const PaymentLine& l) { return l.method.isCash(); });
    double cashSum = 0;
    double otherSum = 0;
    for (const PaymentLine& line : lines) {
        // A non-finite amount is refused below; kept out of the sums it cannot turn them into nonsense.
        if (std::isfinite(line.amount)) {
            (line.method.isCash() ? cashSum : otherSum) += line.amount;
        }
    }

    PaymentCheck verdict;
    verdict.due = anyCash ? cashDue : otherDue;
    verdict.paid = currency.round(cashSum + otherSum);
    const double remaining = currency.round(verdict.due - verdict.paid);
    const double over = remaining < 0 ? -remaining : 0.0;
    if (remaining < 0) {
        // Change leaves the drawer in cash: never more than the cash tendered. What the other lines pay beyond the
        // due is not change (a card line is charged what it says), and the rules below refuse it.
        verdict.change = currency.round(std::min(-remaining, std::max(cashSum, 0.0)));
        verdict.remaining = 0;
    } else {
        verdict.remaining = remaining;
    }
    const bool refund = verdict.due < 0;
    if (refund) {
        verdict.change = 0;
        verdict.remaining = 0;
    }

    if (lines.empty()) {
        if (currency.compare(verdict.due, 0) != 0) {
            verdict.error = QStringLiteral("pay.err_no_payment");
        }
    } else if (refund) {
        verdict.error = refundError(currency, hasCustomer, lines, verdict);
    } else {
        verdict.error = saleError(currency, hasCustomer, lines, verdict, anyCash, otherSum, over);
    }
    return verdict;
}

std::vector<double> quickCashAmounts(double amount) {
    std::vector<double> amounts;
    if (!std::isfinite(amount) || amount <= 0) {
        return amounts;
    }
    for (const double denomination : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0}) {
        const double v = std::ceil(amount / denomination) * denomination;
        if (v > amount + 1e-9 && std::find(amounts.begin(), amounts.end(), v) == amounts.end()) {
            amounts.push_back(v);
        }
        if (amounts.size() >= 4) {
            break;
        }
    }
    return amounts;
}

}  // namespace corvel
