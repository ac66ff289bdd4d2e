#pragma once

#include <QString>
#include <cstdint>

#include "core/json.h"

namespace corvel {

// An employee who may work as cashier.
class EmployeeInfo {
public:
    explicit EmployeeInfo(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    int64_t id() const;
    QString name() const;
    // "manager" marks a manager for the permission checks.
    QString role() const;
    bool hasPin() const;

private:
    Json m_data;
};

}  // namespace corvel
