#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace corvel {

// The lenient readers of server maps. Each rule exists on a value and on a member of a map (a member of a value
// that is not a map reads as absent). Only the strict readers raise JsonTypeError.
class JsonRead {
public:
    // The member, or nullptr when absent or when the map is not an object.
    static const Json* member(const Json& map, std::string_view key);

    // flag: true only for the boolean true.
    static bool flag(const Json& value);
    static bool flag(const Json& map, std::string_view key);
    // flag, true by default: false only for the boolean false.
    static bool flagDefaultTrue(const Json& value);
    static bool flagDefaultTrue(const Json& map, std::string_view key);
    // number: the value as a double when it is an integer or a real; 0 otherwise.
    static double number(const Json& value);
    static double number(const Json& map, std::string_view key);
    // id list: the integer elements of a list, in order; empty when not a list.
    static std::vector<int64_t> idList(const Json& value);
    static std::vector<int64_t> idList(const Json& map, std::string_view key);
    // text: the value when it is text; empty otherwise (Odoo's false becomes empty text).
    static std::string text(const Json& value);
    static std::string text(const Json& map, std::string_view key);
    static QString qtext(const Json& map, std::string_view key);
    // reference id: the value when it is an integer; none otherwise.
    static std::optional<int64_t> refId(const Json& value);
    static std::optional<int64_t> refId(const Json& map, std::string_view key);
    // own id: must be an integer.
    static int64_t ownId(const Json& map, std::string_view key);
    // list of maps: each element must be a map; empty when the value is not a list.
    static std::vector<Json> listOfMaps(const Json& map, std::string_view key);

    // Strict readers: the member must be present and of the kind named.
    static int64_t requireInt(const Json& map, std::string_view key);
    static double requireNumber(const Json& map, std::string_view key);
    static std::string requireText(const Json& map, std::string_view key);
    static const Json& requireMap(const Json& map, std::string_view key);

    static bool isInteger(const Json& value) { return value.is_number_integer(); }
};

}  // namespace corvel
