/*
 * Guards the JSON parser with a cheap scan of the raw text: parse() lets withinDepth() count open
 * brackets first, and only then builds the value. Text refused by either step comes back as an
 * empty optional.
 */
#include "core/json_text.h"

namespace corvel {

bool JsonText::withinDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so the quote in \" does not end the string and
                // brackets after it stay uncounted.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // The 256th open level passes, the 257th fails.
                if (++depth > kMaxDepth) {
                    return false;
                }
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

std::optional<Json> JsonText::parse(std::string_view text) {
    // Measured before parsing: the parser itself does not recurse, but the value it would build could not be used.
    if (!withinDepth(text)) {
        return std::nullopt;
    }
    try {
        // The false makes bad syntax come back as a discarded value instead of an exception.
        Json value = Json::parse(text, nullptr, false);
        if (value.is_discarded()) {
            return std::nullopt;
        }
        return value;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace corvel
