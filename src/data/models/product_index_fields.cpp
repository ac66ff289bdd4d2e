/*
 * Picks out of a product's map the few values the catalogue indexes. One walk notes where the
 * wanted members are, then each is checked and converted; a value of the wrong kind leaves its
 * field at the default. The texts are views into the map's own strings, so they are valid only
 * while that map lives unchanged: Product either keeps the map or copies the texts out of it.
 */
#include "data/models/product_index_fields.h"

#include "core/json_read.h"
#include "core/json_type_error.h"

namespace corvel {

namespace {

bool nonEmptyText(const Json* value) {
    return value && value->is_string() && !value->get_ref<const std::string&>().empty();
}

std::string_view textOf(const Json* value) {
    return nonEmptyText(value) ? std::string_view(value->get_ref<const std::string&>()) : std::string_view();
}

}  // namespace

ProductIndexFields ProductIndexFields::read(const Json& map) {
    ProductIndexFields fields;
    if (!map.is_object()) {
        return fields;
    }
    // A catalogue of 100,000 products cannot afford a lookup per member: they are picked in one pass.
    const Json* id = nullptr;
    const Json* displayName = nullptr;
    const Json* name = nullptr;
    const Json* barcode = nullptr;
    const Json* reference = nullptr;
    const Json* combo = nullptr;
    const Json* categories = nullptr;
    const Json* packagings = nullptr;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string& key = it.key();
        if (key == "id") {
            id = &it.value();
        } else if (key == "display_name") {
            displayName = &it.value();
        } else if (key == "name") {
            name = &it.value();
        } else if (key == "barcode") {
            barcode = &it.value();
        } else if (key == "default_code") {
            reference = &it.value();
        } else if (key == "is_combo") {
            combo = &it.value();
        } else if (key == "pos_categ_ids") {
            categories = &it.value();
        } else if (key == "packagings") {
            packagings = &it.value();
        }
    }
    // A value such as "7" or 7.0 leaves the id empty, and Product::id then goes back to the map.
    if (id && id->is_number_integer()) {
        fields.id = id->get<int64_t>();
    }
    fields.combo = combo && JsonRead::flag(*combo);
    fields.barcode = textOf(barcode);
    fields.reference = textOf(reference);
    // A display name that is empty or not text gives way to "name": "" with "Tea" gives "Tea".
    const Json* shownName = nonEmptyText(displayName) ? displayName : name;
    if (shownName && shownName->is_string()) {
        fields.name = std::string_view(shownName->get_ref<const std::string&>());
    }
    if (categories && categories->is_array()) {
        for (const Json& element : *categories) {
            // Other elements are skipped one by one: [4, false, 7] gives 4 and 7.
            if (element.is_number_integer()) {
                fields.posCategIds.push_back(element.get<int64_t>());
            }
        }
    }
    if (packagings) {
        fields.packagings = packagingsOf(*packagings);
    }
    return fields;
}

std::vector<ProductPackaging> ProductIndexFields::packagingsOf(const Json& value) {
    // The rule of Product::packagings: absent, null or false is none, a list must hold maps only.
    std::vector<ProductPackaging> read;
    if (!value.is_array() || value.empty()) {
        return read;
    }
    for (const Json& element : value) {
        // Unreadable packagings cost only themselves: the product still sells by its own codes.
        if (!element.is_object()) {
            // Drops the packagings already read too: a list of two maps and a number gives none,
            // where Product::packagings raises an error.
            return {};
        }
        // The element is copied, so unlike the texts a packaging does not depend on the map
        // afterwards.
        read.emplace_back(element);
    }
    return read;
}

}  // namespace corvel
