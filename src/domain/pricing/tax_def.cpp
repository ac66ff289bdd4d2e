/*
 * Converts a tax between its JSON map and the struct, with the same keys in both directions.
 * Reading goes through small helpers with a shared policy: an absent or null member takes a
 * fallback, a wrong kind throws with the key and the kind found. Defaults are filled in on
 * reading, so a tax that is written out carries them explicitly.
 */
#include "domain/pricing/tax_def.h"

#include "core/json_read.h"
#include "core/json_type_error.h"

namespace corvel {

namespace {

// Does not return, so the code after each kind check may read the value without testing again.
[[noreturn]] void wrongKind(std::string_view key, std::string_view expected, const Json& value) {
    throw JsonTypeError("type error: \"" + std::string(key) + "\" must be " + std::string(expected) + ", got " +
                        value.type_name());
}

// Absent and null take the fallback; any other kind than text is refused.
std::string optionalText(const Json& map, std::string_view key, const std::string& fallback) {
    const Json* value = JsonRead::member(map, key);
    // Odoo reads an empty text field as false: one tax without an invoice label must not stop the whole bootstrap.
    if (!value || value->is_null() || (value->is_boolean() && !value->get<bool>())) {
        return fallback;
    }
    if (!value->is_string()) {
        wrongKind(key, "text", *value);
    }
    return value->get<std::string>();
}

// The kind counts, not the value: 10 passes, while 10.0 is a float and throws, and so does false,
// which optionalText would accept.
int64_t optionalInt(const Json& map, std::string_view key, int64_t fallback) {
    const Json* value = JsonRead::member(map, key);
    if (!value || value->is_null()) {
        return fallback;
    }
    if (!value->is_number_integer()) {
        wrongKind(key, "an integer", *value);
    }
    return value->get<int64_t>();
}

// Absent and null give an empty list. One element of another kind refuses the whole list, and the
// error then names the kind of that element.
std::vector<int64_t> optionalIntList(const Json& map, std::string_view key) {
    std::vector<int64_t> ids;
    const Json* value = JsonRead::member(map, key);
    if (!value || value->is_null()) {
        return ids;
    }
    if (!value->is_array()) {
        wrongKind(key, "a list of integers", *value);
    }
    ids.reserve(value->size());
    for (const Json& element : *value) {
        if (!element.is_number_integer()) {
            wrongKind(key, "a list of integers", element);
        }
        ids.push_back(element.get<int64_t>());
    }
    return ids;
}

// Absent and null take the fallback; any other kind than true or false is refused.
bool optionalFlag(const Json& map, std::string_view key, bool fallback) {
    const Json* value = JsonRead::member(map, key);
    if (!value || value->is_null()) {
        return fallback;
    }
    if (!value->is_boolean()) {
        wrongKind(key, "true or false", *value);
    }
    return value->get<bool>();
}

}  // namespace

TaxDef TaxDef::fromJson(const Json& map) {
    TaxDef t;
    t.id = JsonRead::requireInt(map, "id");
    t.name = optionalText(map, "name", std::string());
    t.amountType = JsonRead::requireText(map, "amount_type");
    t.amount = JsonRead::requireNumber(map, "amount");
    t.priceInclude = optionalFlag(map, "price_include", false);
    t.includeBaseAmount = optionalFlag(map, "include_base_amount", false);
    // The only flag that defaults to true: a tax sent without it still lets earlier taxes add to
    // its base.
    t.isBaseAffected = optionalFlag(map, "is_base_affected", true);
    t.sequence = optionalInt(map, "sequence", 1);
    t.childrenTaxIds = optionalIntList(map, "children_tax_ids");
    // The server may send the group as a pair or false; only a plain id counts.
    t.taxGroupId = JsonRead::refId(map, "tax_group_id").value_or(0);
    t.taxGroupName = optionalText(map, "tax_group_name", std::string());
    t.taxGroupSequence = optionalInt(map, "tax_group_sequence", 0);
    // Needs the name read above, which stands in for a missing label. An empty string sent as text
    // stays empty.
    t.invoiceLabel = optionalText(map, "invoice_label", t.name);
    t.hasNegativeFactor = optionalFlag(map, "has_negative_factor", false);
    return t;
}

Json TaxDef::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name;
    j["amount_type"] = amountType;
    j["amount"] = amount;
    j["price_include"] = priceInclude;
    j["include_base_amount"] = includeBaseAmount;
    j["is_base_affected"] = isBaseAffected;
    j["sequence"] = sequence;
    j["children_tax_ids"] = childrenTaxIds;
    j["tax_group_id"] = taxGroupId;
    j["tax_group_name"] = taxGroupName;
    j["tax_group_sequence"] = taxGroupSequence;
    // Written as resolved on reading, so a tax that came without a label goes out with its name
    // here.
    j["invoice_label"] = invoiceLabel;
    j["has_negative_factor"] = hasNegativeFactor;
    return j;
}

}  // namespace corvel
