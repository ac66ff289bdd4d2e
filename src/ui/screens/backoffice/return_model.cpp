#include "ui/screens/backoffice/return_model.h"

#include <algorithm>

#include "core/json_read.h"
#include "ui/screens/backoffice/server_order_actions.h"

namespace corvel {

std::vector<ReturnModel::Line> ReturnModel::returnableLines(const Json& order) {
    std::vector<Line> result;
    for (const Json& line : ServerOrderActions::lines(order)) {
        const Json* id = JsonRead::member(line, "id");
        if (id == nullptr || !id->is_number_integer() || JsonRead::flag(line, "is_reward_line")) {
            continue;
        }
        const double qty = JsonRead::number(line, "qty");
        const double max = qty - JsonRead::number(line, "refunded_qty");
        if (!(max > 0)) {
            continue;
        }
        const Json* name = JsonRead::member(line, "name");
        result.push_back(Line{id->get<int64_t>(),
                              name != nullptr && name->is_string() ? QString::fromStdString(name->get<std::string>())
                              : name != nullptr                    ? QString::fromStdString(name->dump())
                                                                   : QString(),
                              max, qty == 0 ? 0.0 : JsonRead::number(line, "price_subtotal_incl") / qty,
                              line.value("product_id", Json())});
    }
    return result;
}

ReturnModel::ReturnModel(std::vector<Line> lines, std::vector<PaymentMethodInfo> methods)
    : m_lines(std::move(lines)), m_methods(std::move(methods)) {
    if (!m_methods.empty()) {
        m_method = 0;
    }
}

const ReturnModel::Line* ReturnModel::find(int64_t lineId) const {
    const auto it = std::find_if(m_lines.begin(), m_lines.end(), [lineId](const Line& l) { return l.id == lineId; });
    return it == m_lines.end() ? nullptr : &*it;
}

double ReturnModel::quantity(int64_t lineId) const {
    const auto it = m_quantities.find(lineId);
    return it == m_quantities.end() ? 0.0 : it->second;
}

void ReturnModel::step(int64_t lineId, double delta) {
    if (const Line* line = find(lineId)) {
        m_quantities[lineId] = std::clamp(quantity(lineId) + delta, 0.0, line->max);
    }
}

void ReturnModel::returnAll() {
    for (const Line& line : m_lines) {
        m_quantities[line.id] = line.max;
    }
}

void ReturnModel::chooseMethod(size_t index) {
    if (index < m_methods.size()) {
        m_method = index;
    }
}

double ReturnModel::total() const {
    double sum = 0;
    for (const Line& line : m_lines) {
        sum += quantity(line.id) * line.unitIncl;
    }
    return sum;
}

bool ReturnModel::canConfirm() const {
    return m_method.has_value() && !chosenLines().empty();
}

CorvelApi::RefundLines ReturnModel::chosenLines() const {
    CorvelApi::RefundLines chosen;
    for (const Line& line : m_lines) {
        if (quantity(line.id) > 0) {
            chosen.emplace_back(line.id, quantity(line.id));
        }
    }
    return chosen;
}

}  // namespace corvel
