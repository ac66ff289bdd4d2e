#include "data/models/product_packaging.h"

#include "core/json_read.h"

namespace corvel {

QString ProductPackaging::barcode() const {
    const Json* value = JsonRead::member(m_data, "barcode");
    // Odoo writes false for an empty barcode; it must not become a code that scans.
    if (!value || value->is_null() || (value->is_boolean() && !value->get<bool>())) {
        return {};
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get_ref<const std::string&>());
    }
    return QString::fromStdString(value->dump());
}

double ProductPackaging::qty() const {
    const Json* value = JsonRead::member(m_data, "qty");
    return value && value->is_number() ? value->get<double>() : 1.0;
}

}  // namespace corvel
