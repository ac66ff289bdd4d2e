/*
 * Turns server JSON into plain values under two policies. The lenient keyed readers fetch through
 * at(), which puts a shared null in place of a missing member, so the matching value reader picks
 * the default. The strict ones call member() themselves and keep its nullptr, which lets
 * typeError() tell a missing member from a null one.
 */
#include "core/json_read.h"

#include "core/json_type_error.h"

namespace corvel {

namespace {

// Static, so the reference handed out by at() outlives the call; a null value fails every kind
// check made here.
const Json& absent() {
    static const Json none;
    return none;
}

const Json& at(const Json& map, std::string_view key) {
    const Json* found = JsonRead::member(map, key);
    return found ? *found : absent();
}

// A null pointer means the member is missing. For {"id": "7"}, requireInt() on id reports: type
// error: "id" must be an integer, got string.
[[noreturn]] void typeError(std::string_view key, std::string_view expected, const Json* value) {
    std::string message = "type error: \"" + std::string(key) + "\" must be " + std::string(expected);
    message += value ? std::string(", got ") + value->type_name() : std::string(", got nothing");
    throw JsonTypeError(message);
}

}  // namespace

const Json* JsonRead::member(const Json& map, std::string_view key) {
    if (!map.is_object()) {
        return nullptr;
    }
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

bool JsonRead::flag(const Json& value) {
    return value.is_boolean() && value.get<bool>();
}
bool JsonRead::flag(const Json& map, std::string_view key) {
    return flag(at(map, key));
}

// Null, 0 and the text "false" all read as true, since none of them is a boolean.
bool JsonRead::flagDefaultTrue(const Json& value) {
    return !(value.is_boolean() && !value.get<bool>());
}
bool JsonRead::flagDefaultTrue(const Json& map, std::string_view key) {
    return flagDefaultTrue(at(map, key));
}

double JsonRead::number(const Json& value) {
    return value.is_number() ? value.get<double>() : 0.0;
}
double JsonRead::number(const Json& map, std::string_view key) {
    return number(at(map, key));
}

std::vector<int64_t> JsonRead::idList(const Json& value) {
    std::vector<int64_t> ids;
    if (!value.is_array()) {
        return ids;
    }
    ids.reserve(value.size());
    for (const Json& element : value) {
        // The list [3, "x", 4.0, 5] gives 3 and 5: a real is skipped even when its value is whole.
        if (element.is_number_integer()) {
            ids.push_back(element.get<int64_t>());
        }
    }
    return ids;
}
std::vector<int64_t> JsonRead::idList(const Json& map, std::string_view key) {
    return idList(at(map, key));
}

std::string JsonRead::text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}
std::string JsonRead::text(const Json& map, std::string_view key) {
    return text(at(map, key));
}
QString JsonRead::qtext(const Json& map, std::string_view key) {
    const Json& value = at(map, key);
    // Borrows the stored string by reference, so the only copy made is the conversion to QString.
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : QString();
}

std::optional<int64_t> JsonRead::refId(const Json& value) {
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    return std::nullopt;
}
std::optional<int64_t> JsonRead::refId(const Json& map, std::string_view key) {
    return refId(at(map, key));
}

int64_t JsonRead::ownId(const Json& map, std::string_view key) {
    return requireInt(map, key);
}

std::vector<Json> JsonRead::listOfMaps(const Json& map, std::string_view key) {
    std::vector<Json> maps;
    const Json& value = at(map, key);
    if (!value.is_array()) {
        return maps;
    }
    maps.reserve(value.size());
    for (const Json& element : value) {
        // One element of another kind fails the whole list, while a value that is not a list just
        // gives an empty one. The error names the list's key but the element's kind.
        if (!element.is_object()) {
            typeError(key, "a list of maps", &element);
        }
        maps.push_back(element);
    }
    return maps;
}

int64_t JsonRead::requireInt(const Json& map, std::string_view key) {
    const Json* value = member(map, key);
    if (!value || !value->is_number_integer()) {
        typeError(key, "an integer", value);
    }
    return value->get<int64_t>();
}

double JsonRead::requireNumber(const Json& map, std::string_view key) {
    const Json* value = member(map, key);
    if (!value || !value->is_number()) {
        typeError(key, "a number", value);
    }
    return value->get<double>();
}

std::string JsonRead::requireText(const Json& map, std::string_view key) {
    const Json* value = member(map, key);
    if (!value || !value->is_string()) {
        typeError(key, "text", value);
    }
    return value->get<std::string>();
}

// The result refers into map, so map must outlive it and stay unchanged while it is used.
const Json& JsonRead::requireMap(const Json& map, std::string_view key) {
    const Json* value = member(map, key);
    if (!value || !value->is_object()) {
        typeError(key, "a map", value);
    }
    return *value;
}

}  // namespace corvel
