#pragma once

#include <QString>
#include <cstdint>

#include "core/json.h"

namespace corvel {

// A pricelist offered at the point of sale; its rules come separately.
class PricelistInfo {
public:
    explicit PricelistInfo(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    int64_t id() const;
    QString name() const;

private:
    Json m_data;
};

}  // namespace corvel
