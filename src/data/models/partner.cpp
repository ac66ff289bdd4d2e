/*
 * Reads a customer's fields from one shared JSON record, looking each up again when asked. Copying
 * a customer therefore copies a pointer and not the record.
 */
#include "data/models/partner.h"

#include "core/json_read.h"
#include "data/models/record_read.h"

namespace corvel {

// The record is const, so no copy can change what the others see. A moved-from customer holds no
// record, and its getters must not be called.
Partner::Partner(Json data) : m_data(std::make_shared<const Json>(std::move(data))) {}

int64_t Partner::id() const {
    return JsonRead::ownId(*m_data, "id");
}

QString Partner::name() const {
    return RecordRead::displayName(*m_data);
}

QString Partner::phone() const {
    return RecordRead::firstNonEmptyText(*m_data, "phone", "mobile");
}

QString Partner::email() const {
    return JsonRead::qtext(*m_data, "email");
}

QString Partner::vat() const {
    return JsonRead::qtext(*m_data, "vat");
}

QString Partner::city() const {
    return JsonRead::qtext(*m_data, "city");
}

QStringList Partner::addressLines() const {
    return RecordRead::addressLines(*m_data);
}

std::optional<int64_t> Partner::pricelistId() const {
    return JsonRead::refId(*m_data, "pricelist_id");
}

std::optional<int64_t> Partner::fiscalPositionId() const {
    return JsonRead::refId(*m_data, "fiscal_position_id");
}

}  // namespace corvel
