#include "data/models/product.h"

#include "core/json_read.h"
#include "core/json_type_error.h"
#include "data/models/record_read.h"

namespace corvel {

Product::Product(Json data) : m_data(std::make_shared<const Json>(std::move(data))) {}

int64_t Product::id() const {
    return JsonRead::ownId(*m_data, "id");
}

int64_t Product::productTmplId() const {
    return JsonRead::ownId(*m_data, "product_tmpl_id");
}

QString Product::name() const {
    return RecordRead::displayName(*m_data);
}

QString Product::barcode() const {
    return JsonRead::qtext(*m_data, "barcode");
}

QString Product::defaultCode() const {
    return JsonRead::qtext(*m_data, "default_code");
}

QString Product::uomName() const {
    return JsonRead::qtext(*m_data, "uom_name");
}

double Product::lstPrice() const {
    return JsonRead::number(*m_data, "lst_price");
}

double Product::standardPrice() const {
    return JsonRead::number(*m_data, "standard_price");
}

std::optional<int64_t> Product::categId() const {
    return JsonRead::refId(*m_data, "categ_id");
}

std::vector<int64_t> Product::taxIds() const {
    return JsonRead::idList(*m_data, "taxes_id");
}

std::vector<int64_t> Product::posCategIds() const {
    return JsonRead::idList(*m_data, "pos_categ_ids");
}

bool Product::isStorable() const {
    return JsonRead::flag(*m_data, "is_storable");
}

bool Product::toWeight() const {
    return JsonRead::flag(*m_data, "to_weight");
}

bool Product::isCombo() const {
    return JsonRead::flag(*m_data, "is_combo");
}

bool Product::hasImage() const {
    return JsonRead::flag(*m_data, "has_image");
}

std::vector<ProductPackaging> Product::packagings() const {
    std::vector<ProductPackaging> result;
    const Json* value = JsonRead::member(*m_data, "packagings");
    // Odoo writes false for an empty relation; one such product must not stop the whole catalogue.
    if (!value || value->is_null() || (value->is_boolean() && !value->get<bool>())) {
        return result;
    }
    if (!value->is_array()) {
        throw JsonTypeError(std::string("type error: \"packagings\" must be a list of maps, got ") +
                            value->type_name());
    }
    for (Json& map : JsonRead::listOfMaps(*m_data, "packagings")) {
        result.emplace_back(std::move(map));
    }
    return result;
}

PricingProduct Product::pricing() const {
    return PricingProduct::fromJson(*m_data);
}

}  // namespace corvel
