/*
 * Reads the company's fields from the stored JSON at each call and caches nothing. Plain texts
 * come through JsonRead and the address through RecordRead, while the logo and the rounding method
 * settle missing values here.
 */
#include "data/models/company_info.h"

#include "core/json_read.h"
#include "data/models/record_read.h"

namespace corvel {

QString CompanyInfo::name() const {
    return JsonRead::qtext(m_data, "name");
}

QStringList CompanyInfo::addressLines() const {
    return RecordRead::addressLines(m_data);
}

QString CompanyInfo::email() const {
    return JsonRead::qtext(m_data, "email");
}

QString CompanyInfo::phone() const {
    return JsonRead::qtext(m_data, "phone");
}

QString CompanyInfo::vat() const {
    return JsonRead::qtext(m_data, "vat");
}

QString CompanyInfo::website() const {
    return JsonRead::qtext(m_data, "website");
}

QString CompanyInfo::registry() const {
    return JsonRead::qtext(m_data, "company_registry");
}

// A missing logo or one that is not text, such as false, gives none; an empty text is passed on as
// it is.
std::optional<QString> CompanyInfo::logoBase64() const {
    const Json* value = JsonRead::member(m_data, "logo");
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

QString CompanyInfo::taxRoundingMethod() const {
    const QString method = JsonRead::qtext(m_data, "tax_calculation_rounding_method");
    // The fallback means the result is never empty.
    return method.isEmpty() ? QStringLiteral("round_per_line") : method;
}

}  // namespace corvel
