/*
 * Reads a pricelist's id and name from its JSON map at each call.
 */
#include "data/models/pricelist_info.h"

#include "core/json_read.h"

namespace corvel {

int64_t PricelistInfo::id() const {
    return JsonRead::ownId(m_data, "id");
}

QString PricelistInfo::name() const {
    return JsonRead::qtext(m_data, "name");
}

}  // namespace corvel
