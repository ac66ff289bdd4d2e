/*
 * Gives the loyalty readers typed access to the members of a map. Each reader goes through
 * present, which makes null count as absent, and then checks the kind of the value. All but textOr
 * raise through typeError on a wrong kind.
 */
#include "domain/loyalty/loyalty_read.h"

#include "core/json_read.h"
#include "core/json_type_error.h"

namespace corvel {

namespace {

// The result points into the map and must not outlive it.
const Json* present(const Json& map, std::string_view key) {
    const Json* value = JsonRead::member(map, key);
    return value && !value->is_null() ? value : nullptr;
}

[[noreturn]] void typeError(std::string_view key, std::string_view expected, const Json& value) {
    throw JsonTypeError("type error: \"" + std::string(key) + "\" must be " + std::string(expected) + ", got " +
                        value.type_name());
}

}  // namespace

double LoyaltyRead::numberOr(const Json& map, std::string_view key, double fallback) {
    const Json* value = present(map, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_number()) {
        typeError(key, "a number", *value);
    }
    return value->get<double>();
}

// A value of the wrong kind does not raise here: a number under the key gives the fallback, just
// as a missing member does.
std::string LoyaltyRead::textOr(const Json& map, std::string_view key, std::string fallback) {
    const Json* value = present(map, key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

std::vector<int64_t> LoyaltyRead::ids(const Json& map, std::string_view key) {
    const Json* value = present(map, key);
    if (!value) {
        return {};
    }
    if (!value->is_array()) {
        typeError(key, "a list", *value);
    }
    return JsonRead::idList(*value);
}

std::vector<Json> LoyaltyRead::maps(const Json& map, std::string_view key) {
    const Json* value = present(map, key);
    if (!value) {
        return {};
    }
    if (!value->is_array()) {
        typeError(key, "a list", *value);
    }
    std::vector<Json> result;
    result.reserve(value->size());
    for (const Json& element : *value) {
        // One element of the wrong kind rejects the whole list, so a rule or reward is not
        // silently dropped from a program.
        if (!element.is_object()) {
            typeError(key, "a list of maps", element);
        }
        result.push_back(element);
    }
    return result;
}

}  // namespace corvel
