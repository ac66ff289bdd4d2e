/*
 * Reads typed values out of JSON for the receipt classes and throws JsonTypeError, naming the key,
 * when a value does not fit. The lenient readers accept a missing or null value and give an empty
 * text, a fallback or an empty list. A value that is present with the wrong type is still refused,
 * so bad data doesn't pass for missing data.
 */
#include "printing/records/receipt_read.h"

#include <cmath>

#include "core/json_read.h"
#include "core/json_type_error.h"

namespace corvel {

namespace {

// For a "discount" holding a string, the message reads: type error: "discount" must be a number,
// got string. It never returns, so callers may use the value directly after their check.
[[noreturn]] void typeError(std::string_view key, std::string_view expected, const Json* value) {
    std::string message = "type error: \"" + std::string(key) + "\" must be " + std::string(expected);
    message += value ? std::string(", got ") + value->type_name() : std::string(", got nothing");
    throw JsonTypeError(message);
}

bool isAbsent(const Json* value) {
    return !value || value->is_null();
}

double bounded(std::string_view key, double value, const Json* source) {
    // Written as a negated comparison so that NaN is refused too: every comparison with NaN is
    // false, and a plain >= test would let it through.
    if (!(std::fabs(value) < ReceiptRead::kMaxFigure)) {
        typeError(key, "a figure below 10^13", source);
    }
    return value;
}

const Json& emptyList() {
    // Static, because maps returns a reference that must outlive the call.
    static const Json list = Json::array();
    return list;
}

}  // namespace

QString ReceiptRead::text(const Json& map, std::string_view key) {
    const Json* value = JsonRead::member(map, key);
    // Odoo sends false for an unset text field, so false reads as empty; true is still an error.
    if (isAbsent(value) || (value->is_boolean() && !value->get<bool>())) {
        return {};
    }
    if (!value->is_string()) {
        typeError(key, "text", value);
    }
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> ReceiptRead::optionalText(const Json& map, std::string_view key) {
    const Json* value = JsonRead::member(map, key);
    // Only an explicit null gives none. A missing key goes on to text and yields an empty text.
    if (value && value->is_null()) {
        return std::nullopt;
    }
    return text(map, key);
}

QString ReceiptRead::requiredText(const Json& map, std::string_view key) {
    return QString::fromStdString(JsonRead::requireText(map, key));
}

double ReceiptRead::number(const Json& map, std::string_view key, double fallback) {
    const Json* value = JsonRead::member(map, key);
    if (isAbsent(value)) {
        return fallback;
    }
    if (!value->is_number()) {
        typeError(key, "a number", value);
    }
    return bounded(key, value->get<double>(), value);
}

double ReceiptRead::requiredNumber(const Json& map, std::string_view key) {
    return bounded(key, JsonRead::requireNumber(map, key), JsonRead::member(map, key));
}

QStringList ReceiptRead::texts(const Json& map, std::string_view key) {
    const Json* value = JsonRead::member(map, key);
    QStringList out;
    if (isAbsent(value)) {
        return out;
    }
    if (!value->is_array()) {
        typeError(key, "a list of texts", value);
    }
    // One element that is not a string rejects the whole list, rather than dropping a label
    // unnoticed.
    for (const Json& element : *value) {
        if (!element.is_string()) {
            typeError(key, "a list of texts", value);
        }
        out.append(QString::fromStdString(element.get<std::string>()));
    }
    return out;
}

// The result refers into `map`, which must stay alive while it is used. Elements are all checked
// before returning, so callers can loop over them as objects. With `required`, null is refused as
// well as a missing key.
const Json& ReceiptRead::maps(const Json& map, std::string_view key, bool required) {
    const Json* value = JsonRead::member(map, key);
    if (isAbsent(value) && !required) {
        return emptyList();
    }
    if (!value || !value->is_array()) {
        typeError(key, "a list of maps", value);
    }
    for (const Json& element : *value) {
        if (!element.is_object()) {
            typeError(key, "a list of maps", value);
        }
    }
    return *value;
}

}  // namespace corvel
