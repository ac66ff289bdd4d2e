/*
 * Converts the workstation settings between JSON and typed fields, and copies and compares them.
 * The header's field list is expanded once per operation with a different row macro, so a new row
 * there reaches reading, writing, copying and comparing together. Reading looks the key up with
 * member, passes the value through the row's reader and stores the result. Apart from permissions,
 * a reader answers a value of the wrong type with the fallback it is given.
 */
#include "state/app_settings.h"

#include <algorithm>
#include <limits>

#include "core/json_type_error.h"

namespace corvel {

namespace {

QString readText(const Json& value, const QString& fallback) {
    // A stored empty string is kept; the fallback is for values that are not strings.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : fallback;
}

bool readFlag(const Json& value, bool fallback) {
    return value.is_boolean() ? value.get<bool>() : fallback;
}

// Only a number written without fraction or exponent: 50.0 is not an integer here.
int64_t readInteger(const Json& value, int64_t fallback) {
    // Tested first because is_number_integer is true for unsigned values too, and reading one
    // above the signed maximum as int64_t would wrap to a negative number. 9223372036854775808
    // therefore gives the fallback.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        return number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(number)
                                                                                    : fallback;
    }
    return value.is_number_integer() ? value.get<int64_t>() : fallback;
}

int64_t readInRange(const Json& value, int64_t fallback, int64_t low, int64_t high) {
    // The clamp covers the fallback as well, so a default outside the range would be moved to its
    // edge. For the scanner delay (20 to 150, default 50), 500 becomes 150, 5 becomes 20 and the
    // text "90" becomes 50.
    return std::clamp(readInteger(value, fallback), low, high);
}

int64_t readScannerDelay(const Json& value, int64_t fallback) {
    return readInRange(value, fallback, AppSettings::kMinScannerDelayMs, AppSettings::kMaxScannerDelayMs);
}

int64_t readScannerLength(const Json& value, int64_t fallback) {
    return readInRange(value, fallback, AppSettings::kMinScannerLength, AppSettings::kMaxScannerLength);
}

// Zero or less is never, as the lock reads it.
int64_t readSessionTimeout(const Json& value, int64_t fallback) {
    return readInRange(value, fallback, 0, AppSettings::kMaxSessionTimeoutMinutes);
}

// Zero or less is as many columns as fit.
int64_t readGridColumns(const Json& value, int64_t fallback) {
    return readInRange(value, fallback, 0, AppSettings::kMaxGridColumns);
}

int64_t readAdsInterval(const Json& value, int64_t fallback) {
    return readInRange(value, fallback, AppSettings::kMinAdsIntervalSeconds, AppSettings::kMaxAdsIntervalSeconds);
}

// A scale outside what the interface offers is no choice anyone made: the file was edited or damaged.
double readScale(const Json& value, double fallback) {
    if (!value.is_number()) {
        return fallback;
    }
    const double scale = value.get<double>();
    // Rejected rather than clamped: with a fallback of 1.0, a stored 2.5 gives 1.0 and not 2.0.
    // Both limits are allowed, and a whole number such as 1 is accepted.
    return scale >= AppSettings::kMinScale && scale <= AppSettings::kMaxScale ? scale : fallback;
}

// An opaque ARGB colour: anything else (a negative number, a transparent or a wider value) would draw the primary
// buttons in a colour nobody chose, white on white for -1.
int64_t readColor(const Json& value, int64_t fallback) {
    const int64_t color = readInteger(value, fallback);
    // The lower limit demands a full alpha byte, so 0x00695C without one falls back although its
    // colour part is valid.
    return color >= AppSettings::kMinColor && color <= AppSettings::kMaxColor ? color : fallback;
}

QString readChoice(const Json& value, const QString& fallback, std::initializer_list<const char*> choices) {
    if (!value.is_string()) {
        return fallback;
    }
    const std::string text = value.get<std::string>();
    for (const char* choice : choices) {
        // The match is exact, including case: "Modern" is not "modern" and gives the fallback.
        if (text == choice) {
            return QString::fromStdString(text);
        }
    }
    return fallback;
}

QString readSaleOrderMode(const Json& value, const QString& fallback) {
    return readChoice(value, fallback, {"ask", "draft", "confirmed"});
}

QString readUiStyle(const Json& value, const QString& fallback) {
    return readChoice(value, fallback, {"modern", "classic", "contrast"});
}

QString readSessionReport(const Json& value, const QString& fallback) {
    return readChoice(value, fallback, {"none", "summary", "detailed"});
}

QString readVirtualKeyboard(const Json& value, const QString& fallback) {
    return readChoice(value, fallback, {"off", "touch", "always"});
}

// The unnamed fallback is there because the row macro calls each reader with two arguments. An
// absent key reaches PermissionTable::fromJson as a null value.
PermissionTable readPermissions(const Json& value, const PermissionTable&) {
    return PermissionTable::fromJson(value);
}

// Stored normalised, so the label rules' defaults, clamps and choices apply from the moment of loading.
Json readLabels(const Json& value, const Json& fallback) {
    // The fallback is kept as it is, so absent labels stay an empty object and their defaults come
    // in when labels() reads it.
    return value.is_object() ? LabelSettings::fromJson(value).toJson() : fallback;
}

const Json& member(const Json& map, const char* key) {
    // Static, because a reference to it is returned. Being null, it fails the readers' type
    // checks, so a missing key is treated like a value of the wrong type.
    static const Json absent;
    const auto found = map.find(key);
    return found == map.end() ? absent : *found;
}

}  // namespace

AppSettings AppSettings::fromJson(const Json& value) {
    if (!value.is_object()) {
        throw JsonTypeError("app.settings: not a JSON object");
    }
    AppSettings settings;
// The field still holds its default from the header when it is passed as the fallback, so the
// default is not repeated here.
#define CORVEL_SETTINGS_READ(type, field, key, def, reader) \
    settings.m_##field = reader(member(value, key), settings.m_##field);
    CORVEL_APP_SETTINGS_FIELDS(CORVEL_SETTINGS_READ)
#undef CORVEL_SETTINGS_READ
    return settings;
}

Json AppSettings::toJson() const {
    Json out = Json::object();
#define CORVEL_SETTINGS_WRITE(type, field, key, def, reader) out[key] = writeValue(m_##field);
    // The row macro above names this lambda but is expanded after it, so the lambda must come
    // before the field list.
    const auto writeValue = [](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, QString>) {
            return v.toStdString();
        } else if constexpr (std::is_same_v<V, PermissionTable>) {
            return v.toJson();
        } else {
            // Round brackets matter: with braces, the JSON library can wrap the value in a
            // one-element array.
            return Json(v);
        }
    };
    CORVEL_APP_SETTINGS_FIELDS(CORVEL_SETTINGS_WRITE)
#undef CORVEL_SETTINGS_WRITE
    return out;
}

AppSettings AppSettings::copyWith(const Changes& changes) const {
    AppSettings next = *this;
#define CORVEL_SETTINGS_APPLY(type, field, key, def, reader) \
    if (changes.field) {                                     \
        next.m_##field = *changes.field;                     \
    }
    CORVEL_APP_SETTINGS_FIELDS(CORVEL_SETTINGS_APPLY)
#undef CORVEL_SETTINGS_APPLY
    if (changes.labels) {
        // Applied after the field list, so labels wins when a caller sets both labels and
        // labelsJson.
        next.m_labelsJson = changes.labels->toJson();
    }
    return next;
}

LabelSettings AppSettings::labels() const {
    // Parsed again on each call, so keep the result when reading several label values.
    return LabelSettings::fromJson(m_labelsJson);
}

bool AppSettings::operator==(const AppSettings& other) const {
// Labels are compared as stored JSON: an empty object and written-out defaults count as different,
// even though they read as the same label settings.
#define CORVEL_SETTINGS_EQUAL(type, field, key, def, reader) \
    if (!(m_##field == other.m_##field)) {                   \
        return false;                                        \
    }
    CORVEL_APP_SETTINGS_FIELDS(CORVEL_SETTINGS_EQUAL)
#undef CORVEL_SETTINGS_EQUAL
    return true;
}

}  // namespace corvel
