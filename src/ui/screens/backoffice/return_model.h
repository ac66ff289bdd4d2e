#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/models/payment_method_info.h"
#include "data/rpc/corvel_api.h"
#include "domain/pricing/cash_rounding_def.h"
#include "ui/screens/backoffice/refund_pricer.h"

namespace corvel {

class PosBootstrap;

// How the money goes back, as the server pays a refund: its own total, with the point of sale's cash rounding
// (none when it is off; only for cash when it rounds cash only) and then never more than what is left of what the
// customer paid.
struct ReturnRefunding {
    std::optional<CashRoundingDef> cashRounding;
    bool cashOnly = true;
    // The order's "amount_paid" less its "refunded_amount"; none when the order does not say (no cap).
    std::optional<double> paidLeft;
    // What is left of the order's total once its refunds are taken off ("amount_total" less "refunded_total", or
    // less "refunded_amount" from a server that does not send it): the refund of everything left comes to it.
    std::optional<double> valueLeft;
    // Prices a part as the server prices a refund; without it, a part is its lines' share of what they cost.
    std::shared_ptr<const RefundPricer> pricer;

    static ReturnRefunding of(const Json& order, const PosBootstrap& boot);
};

// The return of items of a recorded order: the lines that can still be returned, the chosen quantities (each
// between 0 and what is left to return), the refund method and the amount to refund.
class ReturnModel {
public:
    struct Line {
        int64_t id = 0;
        QString name;
        double max = 0;       // "qty" minus "refunded_qty"
        double unitIncl = 0;  // "price_subtotal_incl" / "qty"
        Json productId;
        // What the server prices a part of the line from: its unit price, discount and mapped taxes.
        double priceUnit = 0;
        double discount = 0;
        std::vector<int64_t> taxIds;
        // The taxes a discount over the line carries (see TaxEngine::discountKey): a reward is shared over the
        // lines whose key is its own.
        std::string taxKey;
    };
    // An order reward line and what is left of it: the part that comes back with returned lines.
    struct Reward {
        int64_t id = 0;
        QString name;
        double max = 0;       // "qty" minus "refunded_qty"
        double unitIncl = 0;  // negative
        std::string taxKey;
        // How the server prices a part of the line: its unit price, whether taxes are included in it, and else
        // the rate of its taxes read from its amounts.
        double priceUnit = 0;
        bool taxIncluded = true;
        double taxRate = 0;
        // The whole line as it was charged: given back as it stands when all of it comes back.
        double lineQty = 0;
        double lineIncl = 0;
        std::vector<int64_t> taxIds;  // as priced on the order (already mapped)
    };

    using Refunding = ReturnRefunding;

    // Lines with an integer id, not a reward, with something left to return, in the order's order. The boot gives
    // the taxes and the order's fiscal position, which pair the lines with the reward lines.
    static std::vector<Line> returnableLines(const Json& order, const PosBootstrap& boot);
    // The reward lines with something left.
    static std::vector<Reward> rewardLines(const Json& order, const PosBootstrap& boot);

    // currencyStep rounds each reward share the way the server rounds the reward line it refunds.
    ReturnModel(std::vector<Line> lines, std::vector<PaymentMethodInfo> methods, std::vector<Reward> rewards = {},
                double currencyStep = 0.01, Refunding refunding = {});

    const std::vector<Line>& lines() const { return m_lines; }
    const std::vector<PaymentMethodInfo>& methods() const { return m_methods; }

    double quantity(int64_t lineId) const;
    // Adds delta to the line's quantity, kept between 0 and its maximum.
    void step(int64_t lineId, double delta);
    void returnAll();
    const PaymentMethodInfo* method() const { return m_method ? &m_methods[*m_method] : nullptr; }
    void chooseMethod(size_t index);

    // The value of what comes back, as the server totals the refund: the chosen lines less their share of the
    // order's rewards, priced afresh; everything left comes to what is left of the order's total.
    double value() const;
    // What the customer gets back with the chosen method: the value, exactly when the method is not cash-rounded;
    // otherwise rounded like the sale (everything left: what is left of what was paid, rounded) and never more than
    // what is left of what was paid.
    double total() const;
    // total() less value(): the cash rounding (0 when none).
    double rounding() const;
    // The share of the order's rewards that the chosen lines carried (0 or negative).
    double rewardShare() const;
    bool canConfirm() const;
    // The chosen lines with a quantity above 0, then the part of each reward line that goes with them.
    CorvelApi::RefundLines chosenLines() const;

private:
    const Line* find(int64_t lineId) const;
    // The quantity of the reward line that goes back with the chosen lines: its remaining quantity in proportion to
    // the chosen part of the value left in its tax set (all of it when every line of the set goes back).
    double rewardQuantity(const Reward& reward) const;
    double rewardAmount(const Reward& reward, double qty) const;
    bool everything() const;
    // The chosen lines' value before their rewards.
    double goodsValue() const;
    std::vector<RefundPricer::Part> chosenParts(bool withRewards) const;

    std::vector<Line> m_lines;
    std::vector<Reward> m_rewards;
    std::vector<PaymentMethodInfo> m_methods;
    std::map<int64_t, double> m_quantities;
    std::optional<size_t> m_method;
    double m_currencyStep = 0.01;
    Refunding m_refunding;
};

}  // namespace corvel
