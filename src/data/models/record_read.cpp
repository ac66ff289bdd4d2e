/*
 * Turns loosely filled server records into typed values, with two degrees of strictness. The
 * integer and map readers accept a missing or null member but throw on a wrong type, whereas the
 * text, address and base64 helpers answer unusable input with the other member, empty text or
 * none. Nothing is kept between calls.
 */
#include "data/models/record_read.h"

#include "core/json_read.h"
#include "core/json_type_error.h"

namespace corvel {

namespace {

// Being noreturn, it lets callers go on below the type check as if the type were certain.
[[noreturn]] void typeError(std::string_view key, std::string_view expected, const Json& value) {
    throw JsonTypeError("type error: \"" + std::string(key) + "\" must be " + std::string(expected) + ", got " +
                        value.type_name());
}

}  // namespace

int64_t RecordRead::intOr(const Json& map, std::string_view key, int64_t fallback) {
    const Json* value = JsonRead::member(map, key);
    if (!value || value->is_null()) {
        return fallback;
    }
    // A real number is refused even when it is whole: 5.0 throws, 5 does not.
    if (!value->is_number_integer()) {
        typeError(key, "an integer", *value);
    }
    return value->get<int64_t>();
}

const Json* RecordRead::optionalMap(const Json& map, std::string_view key) {
    const Json* value = JsonRead::member(map, key);
    if (!value || value->is_null()) {
        return nullptr;
    }
    if (!value->is_object()) {
        typeError(key, "a map", *value);
    }
    return value;
}

QString RecordRead::displayName(const Json& map) {
    return firstNonEmptyText(map, "display_name", "name");
}

QString RecordRead::firstNonEmptyText(const Json& map, std::string_view first, std::string_view second) {
    const Json* preferred = JsonRead::member(map, first);
    if (preferred && preferred->is_string() && !preferred->get_ref<const std::string&>().empty()) {
        return QString::fromStdString(preferred->get_ref<const std::string&>());
    }
    return JsonRead::qtext(map, second);
}

QStringList RecordRead::addressLines(const Json& map) {
    const QString zip = JsonRead::qtext(map, "zip");
    const QString city = JsonRead::qtext(map, "city");
    QString postal = zip;
    // Zip "1000" and city "Brussels" give "1000 Brussels"; either one alone stands without a stray
    // space.
    if (!city.isEmpty()) {
        postal = postal.isEmpty() ? city : postal + QLatin1Char(' ') + city;
    }
    QStringList lines;
    for (const QString& line : {JsonRead::qtext(map, "street"), JsonRead::qtext(map, "street2"), postal,
                                JsonRead::qtext(map, "country_name")}) {
        // Trimming serves the test only: a line that is kept goes in with its own blanks.
        if (!line.trimmed().isEmpty()) {
            lines.append(line);
        }
    }
    return lines;
}

std::optional<QByteArray> RecordRead::base64Bytes(const Json& value) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    const std::string& text = value.get_ref<const std::string&>();
    // Without the abort flag Qt skips invalid characters and would return wrong bytes as if they
    // were good.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

}  // namespace corvel
