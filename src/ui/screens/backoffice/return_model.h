#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/json.h"
#include "data/models/payment_method_info.h"
#include "data/rpc/corvel_api.h"

namespace corvel {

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
    };

    // Lines with an integer id, not a reward, with something left to return, in the order's order.
    static std::vector<Line> returnableLines(const Json& order);

    ReturnModel(std::vector<Line> lines, std::vector<PaymentMethodInfo> methods);

    const std::vector<Line>& lines() const { return m_lines; }
    const std::vector<PaymentMethodInfo>& methods() const { return m_methods; }

    double quantity(int64_t lineId) const;
    // Adds delta to the line's quantity, kept between 0 and its maximum.
    void step(int64_t lineId, double delta);
    void returnAll();
    const PaymentMethodInfo* method() const { return m_method ? &m_methods[*m_method] : nullptr; }
    void chooseMethod(size_t index);

    double total() const;
    bool canConfirm() const;
    // The chosen lines with a quantity above 0.
    CorvelApi::RefundLines chosenLines() const;

private:
    const Line* find(int64_t lineId) const;

    std::vector<Line> m_lines;
    std::vector<PaymentMethodInfo> m_methods;
    std::map<int64_t, double> m_quantities;
    std::optional<size_t> m_method;
};

}  // namespace corvel
