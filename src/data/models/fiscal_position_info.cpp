/*
 * Reads a fiscal position from its stored JSON and applies its tax map to a list of tax ids.
 */
#include "data/models/fiscal_position_info.h"

#include <algorithm>
#include <string>

#include "core/json_read.h"
#include "data/models/record_read.h"

namespace corvel {

int64_t FiscalPositionInfo::id() const {
    return JsonRead::ownId(m_data, "id");
}

QString FiscalPositionInfo::name() const {
    return JsonRead::qtext(m_data, "name");
}

// With a map of "5" to [7, 8] and "6" to [], the taxes 5, 6, 8, 9 become 7, 8, 9.
std::vector<int64_t> FiscalPositionInfo::mapTaxIds(const std::vector<int64_t>& taxIds) const {
    const Json* taxMap = RecordRead::optionalMap(m_data, "tax_map");
    std::vector<int64_t> result;
    auto append = [&result](int64_t id) {
        if (std::find(result.begin(), result.end(), id) == result.end()) {
            result.push_back(id);
        }
    };
    for (int64_t taxId : taxIds) {
        const Json* entry = taxMap ? JsonRead::member(*taxMap, std::to_string(taxId)) : nullptr;
        // An entry that is not a list is treated like a missing one, so the tax is kept.
        if (entry && entry->is_array()) {
            for (int64_t mapped : JsonRead::idList(*entry)) {
                append(mapped);
            }
        } else {
            append(taxId);
        }
    }
    return result;
}

}  // namespace corvel
