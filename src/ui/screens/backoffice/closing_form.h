#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/currency_info.h"
#include "core/json.h"
#include "data/rpc/corvel_api.h"

namespace corvel {

// The closing figures the server sends for a session, as the closing dialog shows them.
struct ClosingFigures {
    struct Move {
        QString name;
        double amount = 0;
    };
    struct Cash {
        QString name;
        double opening = 0;
        double payments = 0;
        std::vector<Move> moves;
        double expected = 0;
    };
    struct Method {
        Json id;  // kept as sent: written as text in the bank differences
        QString name;
        QString number;
        double amount = 0;
        QString type;
        bool isBank() const { return type == QLatin1String("bank"); }
        QString idText() const;
    };

    int64_t orderCount = 0;
    double ordersTotal = 0;
    int64_t draftCount = 0;
    // None when the point of sale has no cash method (the server sends something other than a map).
    std::optional<Cash> cash;
    std::vector<Method> methods;

    // What cash rounding took from or gave to the session's sales, as the X and Z reports show it (the session
    // books it apart from the sales): its payments less its orders' total, to the currency's step. None when it is
    // nothing, or when the point of sale rounds no cash (cashStep 0) or the difference is more than rounding each
    // order by a whole step could make: then it is no rounding, and is not named one.
    std::optional<double> rounding(double currencyStep, double cashStep) const;

    // Lenient: absent or wrong-kind members read as 0 or empty.
    static ClosingFigures fromJson(const Json& data);
};

// The counts of a closing as the cashier typed them, and what they send.
class ClosingForm {
public:
    struct Counts {
        std::optional<double> countedCash;
        CorvelApi::BankDifferences bankDifferences;
    };

    ClosingForm(ClosingFigures figures, bool cashControl, CurrencyInfo currency);

    const ClosingFigures& figures() const { return m_figures; }
    // The cash count field is shown and sent: cash control with cash details.
    bool countsCash() const { return m_cashControl && m_figures.cash.has_value(); }

    // The starting text of a count field: the expected amount, whole without decimals, else up to three decimals,
    // with a point and no grouping.
    static QString startText(double amount);
    // The counted-cash field's starting text (empty without cash details), and each bank method's by id text.
    QString cashStartText() const;
    std::map<QString, QString> bankStartTexts() const;

    // The counted cash (when it is counted) and the bank differences (counted minus expected, rounded to the
    // currency, zero left out); or the error key "close.err_counted" when the cash count, or a bank count that is
    // not empty, cannot be read. An empty bank field counts as expected.
    std::variant<Counts, QString> read(const QString& cashText, const std::map<QString, QString>& bankTexts) const;

private:
    ClosingFigures m_figures;
    bool m_cashControl;
    CurrencyInfo m_currency;
};

}  // namespace corvel
