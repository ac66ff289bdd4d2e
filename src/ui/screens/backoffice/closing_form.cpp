/*
 * Reads a session's closing figures from JSON and compares them with what is counted at closing.
 * fromJson() takes what has the expected shape and leaves the rest at its defaults. ClosingForm
 * then offers the expected amounts as starting texts, and read() turns the edited texts into a
 * cash count and bank differences, or an error key. Bank texts are keyed by idText() in both
 * directions, so a caller must hand them back under the same keys.
 */
#include "ui/screens/backoffice/closing_form.h"

#include <cmath>

#include "core/float_round.h"
#include "core/fmt.h"
#include "core/json_read.h"

namespace corvel {

namespace {

// Integers are tested first because is_number() holds for them too; 7 gives "7". Null, booleans
// and containers give an empty text.
QString shownText(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_number_integer()) {
        return QString::number(value.get<int64_t>());
    }
    if (value.is_number()) {
        return Fmt::qty(value.get<double>(), QStringLiteral("en"));
    }
    return {};
}

// Goes through double, so 3 and 3.0 both give 3, and a fraction is cut off. Anything but a number
// counts as 0.
int64_t count(const Json& value) {
    return value.is_number() ? static_cast<int64_t>(value.get<double>()) : 0;
}

}  // namespace

QString ClosingFigures::Method::idText() const {
    return shownText(id);
}

std::optional<double> ClosingFigures::rounding(double currencyStep, double cashStep) const {
    // Payments only: the opening amount and the cash moves are no part of what the orders brought
    // in.
    double paid = cash ? cash->payments : 0.0;
    for (const Method& method : methods) {
        paid += method.amount;
    }
    // + 0.0: never a "-0,00" on screen.
    const double difference = floatRound(paid - ordersTotal, currencyStep) + 0.0;
    // A difference passes as rounding only up to one cash step per order, plus half a currency
    // step of slack. With 10 orders, a cash step of 0.05 and a currency step of 0.01 the limit is
    // 0.505: 0.12 is returned, 0.60 is not.
    if (!(cashStep > 0) || difference == 0.0 ||
        std::fabs(difference) > static_cast<double>(orderCount) * cashStep + currencyStep / 2) {
        return std::nullopt;
    }
    return difference;
}

ClosingFigures ClosingFigures::fromJson(const Json& data) {
    ClosingFigures figures;
    // The type check matters: value() throws on JSON that is not an object. A missing quantity
    // comes back as null, which count() makes 0.
    if (const Json* orders = JsonRead::member(data, "orders_details"); orders && orders->is_object()) {
        figures.orderCount = count(orders->value("quantity", Json()));
        figures.ordersTotal = JsonRead::number(*orders, "amount");
    }
    if (const Json* drafts = JsonRead::member(data, "draft_order_count")) {
        figures.draftCount = count(*drafts);
    }
    // Without this object cash stays unset, which is different from a drawer with zero amounts:
    // cashStartText() is then empty.
    if (const Json* cash = JsonRead::member(data, "default_cash_details"); cash && cash->is_object()) {
        Cash details;
        details.name = JsonRead::qtext(*cash, "name");
        details.opening = JsonRead::number(*cash, "opening");
        details.payments = JsonRead::number(*cash, "payment_amount");
        if (const Json* moves = JsonRead::member(*cash, "moves"); moves && moves->is_array()) {
            for (const Json& move : *moves) {
                if (move.is_object()) {
                    details.moves.push_back({JsonRead::qtext(move, "name"), JsonRead::number(move, "amount")});
                }
            }
        }
        // Taken as given, not added up from the opening, payments and moves.
        details.expected = JsonRead::number(*cash, "amount");
        figures.cash = std::move(details);
    }
    if (const Json* methods = JsonRead::member(data, "non_cash_payment_methods"); methods && methods->is_array()) {
        for (const Json& method : *methods) {
            if (!method.is_object()) {
                continue;
            }
            // The id keeps its JSON type here; idText() makes the text used as a key.
            figures.methods.push_back({method.value("id", Json()), JsonRead::qtext(method, "name"),
                                       shownText(method.value("number", Json())), JsonRead::number(method, "amount"),
                                       JsonRead::qtext(method, "type")});
        }
    }
    return figures;
}

ClosingForm::ClosingForm(ClosingFigures figures, bool cashControl, CurrencyInfo currency)
    : m_figures(std::move(figures)), m_cashControl(cashControl), m_currency(std::move(currency)) {}

// Formatted as "en" whatever the interface language.
QString ClosingForm::startText(double amount) {
    return Fmt::qty(amount, QStringLiteral("en"));
}

QString ClosingForm::cashStartText() const {
    return m_figures.cash ? startText(m_figures.cash->expected) : QString();
}

std::map<QString, QString> ClosingForm::bankStartTexts() const {
    std::map<QString, QString> texts;
    for (const ClosingFigures::Method& method : m_figures.methods) {
        if (method.isBank()) {
            texts[method.idText()] = startText(method.amount);
        }
    }
    return texts;
}

std::variant<ClosingForm::Counts, QString> ClosingForm::read(const QString& cashText,
                                                             const std::map<QString, QString>& bankTexts) const {
    const QString unreadable = QStringLiteral("close.err_counted");
    Counts counts;
    if (countsCash()) {
        // Cash must be readable when it is counted; unlike the banks below, it has no fallback to
        // the expected amount.
        counts.countedCash = Fmt::parseNumber(cashText);
        if (!counts.countedCash) {
            return unreadable;
        }
    }
    for (const ClosingFigures::Method& method : m_figures.methods) {
        if (!method.isBank()) {
            continue;
        }
        const auto typed = bankTexts.find(method.idText());
        const QString text = typed == bankTexts.end() ? QString() : typed->second.trimmed();
        // A blank or absent text means the bank agrees with the expected amount, so it leaves no
        // difference.
        double counted = method.amount;
        if (!text.isEmpty()) {
            // A count typed but unreadable must not pass as "as expected": the difference would be lost.
            const std::optional<double> value = Fmt::parseNumber(text);
            if (!value) {
                return unreadable;
            }
            counted = *value;
        }
        // Rounding to the currency's step removes floating-point noise, which makes the exact
        // comparison with 0 below workable. The sign is counted minus expected: 195.50 typed
        // against 200 gives -4.50, a shortage.
        const double difference = floatRound(counted - method.amount, m_currency.rounding);
        if (difference != 0.0) {
            counts.bankDifferences.emplace_back(method.idText(), difference);
        }
    }
    return counts;
}

}  // namespace corvel
