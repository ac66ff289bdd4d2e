#pragma once

#include <optional>
#include <string_view>

#include "core/json.h"

namespace corvel {

// The one reader of JSON text from outside the process: server answers and stored data.
class JsonText {
public:
    // Deeper than any answer or stored form of ours. Copying, printing and comparing a value recurse once per
    // level, so a value nested without bound would overflow the stack.
    static constexpr int kMaxDepth = 256;

    // The value, or nothing when the text is not JSON (including text that is not UTF-8) or nests deeper than
    // kMaxDepth.
    static std::optional<Json> parse(std::string_view text);

    // Whether the arrays and objects of the text nest no deeper than kMaxDepth. Only exact for JSON text; other
    // text is refused by the parser anyway.
    static bool withinDepth(std::string_view text);
};

}  // namespace corvel
