/*
 * Lays stored settings over a record that already holds its defaults. A reader looks up its key,
 * checks the kind of the value and writes the caller's field only when that check passes, so
 * whatever the field held before is the fallback. Numbers taken by range go through one clamping
 * helper before becoming an int.
 */
#include "printing/settings_json.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/float_round.h"
#include "core/json_read.h"

namespace corvel {

namespace {

// Clamping before the conversion keeps a huge number from overflowing the integer.
double clamped(const Json& value, ClampRange range) {
    // The range's min must not exceed its max, or std::clamp is undefined.
    return std::clamp(value.get<double>(), range.min, range.max);
}

}  // namespace

const Json* SettingsJsonReader::at(const char* key) const {
    return JsonRead::member(m_map, key);
}

void SettingsJsonReader::flag(const char* key, bool& field) const {
    if (const Json* v = at(key); v && v->is_boolean()) {
        field = v->get<bool>();
    }
}

void SettingsJsonReader::text(const char* key, QString& field) const {
    if (const Json* v = at(key); v && v->is_string()) {
        field = QString::fromStdString(v->get<std::string>());
    }
}

void SettingsJsonReader::choice(const char* key, QString& field, const QStringList& allowed) const {
    QString value;
    text(key, value);
    // An absent key leaves value empty, which a list allowing the empty text would otherwise
    // accept.
    if (at(key) && allowed.contains(value)) {
        field = value;
    }
}

void SettingsJsonReader::choice(const char* key, int& field, std::span<const int> allowed) const {
    if (const Json* v = at(key); v && v->is_number()) {
        const double value = v->get<double>();
        for (int candidate : allowed) {
            // Compared as reals, so 576.5 matches nothing instead of being cut to 576.
            if (value == candidate) {
                field = candidate;
            }
        }
    }
}

void SettingsJsonReader::real(const char* key, double& field, ClampRange range) const {
    if (const Json* v = at(key); v && v->is_number()) {
        field = clamped(*v, range);
    }
}

void SettingsJsonReader::truncated(const char* key, int& field, ClampRange range) const {
    if (const Json* v = at(key); v && v->is_number()) {
        // With a range of 1 to 5, 0.9 gives 1 and 4.9 gives 4.
        field = static_cast<int>(std::trunc(clamped(*v, range)));
    }
}

void SettingsJsonReader::rounded(const char* key, int& field, ClampRange range) const {
    if (const Json* v = at(key); v && v->is_number()) {
        field = static_cast<int>(floatRound(clamped(*v, range), 1.0));
    }
}

}  // namespace corvel
