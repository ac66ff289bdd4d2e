/*
 * Reads single members of a display message in two styles. text(), flag() and integer() are
 * lenient and treat a wrong kind like a missing member, while the strict readers accept missing or
 * null but throw JsonTypeError on another kind.
 */
#include "customer_display/display_json.h"

#include "core/json_type_error.h"

namespace corvel {

namespace {

// The pointer refers into the map, so it is valid only while the map lives unchanged. A member
// holding null is still returned, not reported as missing.
const Json* member(const Json& map, const char* key) {
    if (!map.is_object()) {
        return nullptr;
    }
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

}  // namespace

QString DisplayJson::text(const Json& map, const char* key, const QString& fallback) {
    const Json* value = member(map, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : fallback;
}

bool DisplayJson::flag(const Json& map, const char* key, bool fallback) {
    const Json* value = member(map, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::optional<long long> DisplayJson::integer(const Json& map, const char* key, long long min, long long max) {
    const Json* value = member(map, key);
    if (!value) {
        return std::nullopt;
    }
    // Must precede the signed test, which also holds for unsigned numbers: 18446744073709551615
    // read as long long would turn into -1 and could pass the range check.
    if (value->is_number_unsigned()) {
        const auto n = value->get<unsigned long long>();
        // Compared as unsigned before the conversion; this requires a max that is not negative.
        if (n > static_cast<unsigned long long>(max)) {
            return std::nullopt;
        }
        const auto signedValue = static_cast<long long>(n);
        return signedValue >= min ? std::optional<long long>(signedValue) : std::nullopt;
    }
    if (value->is_number_integer()) {
        const auto n = value->get<long long>();
        return n >= min && n <= max ? std::optional<long long>(n) : std::nullopt;
    }
    // Fractional numbers end here too, even a whole one such as 8.0.
    return std::nullopt;
}

double DisplayJson::strictNumber(const Json& map, const char* key) {
    const Json* value = member(map, key);
    if (!value || value->is_null()) {
        return 0;
    }
    if (!value->is_number()) {
        throw JsonTypeError(std::string("display message: \"") + key + "\" is not a number");
    }
    return value->get<double>();
}

QString DisplayJson::strictText(const Json& map, const char* key) {
    const Json* value = member(map, key);
    if (!value || value->is_null()) {
        return {};
    }
    if (!value->is_string()) {
        throw JsonTypeError(std::string("display message: \"") + key + "\" is not a text");
    }
    return QString::fromStdString(value->get<std::string>());
}

}  // namespace corvel
