#pragma once

#include <string>
#include <string_view>

#include "core/json.h"

namespace corvel {

// JSON columns and values of the local database: compact UTF-8 text in, member order kept out.
class StoreJson {
public:
    static std::string encode(const Json& value);
    // Raises FormatError when the text is not JSON; what names the value in the message.
    static Json decode(std::string_view text, std::string_view what);
    // As decode, and raises JsonTypeError unless the value is a JSON object.
    static Json decodeObject(std::string_view text, std::string_view what);
};

}  // namespace corvel
