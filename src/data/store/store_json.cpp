/*
 * Turns JSON values into database text and back, with both decoding failures raised as exceptions
 * that carry the caller's name for the value.
 */
#include "data/store/store_json.h"

#include "core/format_error.h"
#include "core/json_text.h"
#include "core/json_type_error.h"

namespace corvel {

std::string StoreJson::encode(const Json& value) {
    return value.dump();
}

Json StoreJson::decode(std::string_view text, std::string_view what) {
    std::optional<Json> value = JsonText::parse(text);
    if (!value) {
        throw FormatError(std::string(what) + " is not JSON text");
    }
    return std::move(*value);
}

Json StoreJson::decodeObject(std::string_view text, std::string_view what) {
    Json value = decode(text, what);
    // Text such as [1] or null parses, so decode lets it through and this check rejects it.
    if (!value.is_object()) {
        throw JsonTypeError(std::string(what) + " is not a JSON object");
    }
    return value;
}

}  // namespace corvel
