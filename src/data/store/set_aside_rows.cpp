#include "data/store/set_aside_rows.h"

#include <algorithm>

namespace corvel {

const char* SetAsideRow::tableOf(Kind kind) {
    switch (kind) {
        case Kind::sale:
        case Kind::lostSale:
            return "orders";
        case Kind::product:
        case Kind::serverProduct:
            return "products";
        case Kind::stock:
        case Kind::serverStock:
            return "stock";
        case Kind::customer:
            return "partners";
        case Kind::paymentMethod:
        case Kind::tax:
        case Kind::category:
        case Kind::fiscalPosition:
        case Kind::loginNumber:
        case Kind::heldSales:
        case Kind::lostCart:
        case Kind::lostRefund:
        case Kind::lostReceipt:
        case Kind::lostValues:
            return "kv";
        case Kind::sequence:
            return "sequences";
        case Kind::printTemplate:
            return "templates";
        case Kind::emptiedTable:
            return "";
    }
    return "";
}

bool SetAsideRows::add(SetAsideRow row) {
    const std::lock_guard lock(m_mutex);
    const Id id = idOf(row);
    const bool known = std::any_of(m_rows.begin(), m_rows.end(), [&id](const SetAsideRow& r) { return idOf(r) == id; });
    if (known) {
        return false;
    }
    m_rows.push_back(std::move(row));
    return true;
}

std::vector<SetAsideRow> SetAsideRows::takeUntold(int64_t configId) {
    const std::lock_guard lock(m_mutex);
    std::vector<SetAsideRow> untold;
    for (const SetAsideRow& row : m_rows) {
        if (row.configId == configId && m_told.insert(idOf(row)).second) {
            untold.push_back(row);
        }
    }
    return untold;
}

bool SetAsideRows::holds(SetAsideRow::Kind kind, int64_t configId) const {
    const std::lock_guard lock(m_mutex);
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [&](const SetAsideRow& r) { return r.kind == kind && r.configId == configId; });
}

void SetAsideRows::release(SetAsideRow::Kind kind, int64_t configId, const std::set<QString>& keys) {
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_rows, [&](const SetAsideRow& r) {
        if (r.kind != kind || r.configId != configId || !keys.contains(r.key)) {
            return false;
        }
        m_told.erase(idOf(r));
        return true;
    });
}

void SetAsideRows::keepOnly(SetAsideRow::Kind kind, int64_t configId, const std::set<QString>& keys) {
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_rows, [&](const SetAsideRow& r) {
        if (r.kind != kind || r.configId != configId || keys.contains(r.key)) {
            return false;
        }
        m_told.erase(idOf(r));
        return true;
    });
}

std::vector<SetAsideRow> SetAsideRows::all() const {
    const std::lock_guard lock(m_mutex);
    return m_rows;
}

}  // namespace corvel
