#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "core/json.h"

namespace corvel {

// A fiscal position: which taxes replace which.
class FiscalPositionInfo {
public:
    explicit FiscalPositionInfo(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    int64_t id() const;
    QString name() const;

    // Each tax is replaced by the integer ids its "tax_map" entry lists (none: removed) or kept when it has no
    // entry; the result keeps the first occurrence of each id. A "tax_map" that is not a map raises JsonTypeError.
    std::vector<int64_t> mapTaxIds(const std::vector<int64_t>& taxIds) const;

private:
    Json m_data;
};

}  // namespace corvel
