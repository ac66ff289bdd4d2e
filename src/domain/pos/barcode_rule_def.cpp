/*
 * Reads one barcode rule from JSON, member by member. fromJson() starts from a default-built rule
 * and passes each text field's own default as the fallback, so the defaults stand in the struct
 * alone. The sequence is cut to a whole number, and 0 stands in for one that is missing or not a
 * number.
 */
#include "domain/pos/barcode_rule_def.h"

#include <cmath>
#include <limits>

#include "core/json_read.h"

namespace corvel {

namespace {

QString textOr(const Json& map, std::string_view key, const QString& fallback) {
    const Json* value = JsonRead::member(map, key);
    if (!value || !value->is_string()) {
        return fallback;
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

int64_t truncatedInteger(const Json& map, std::string_view key) {
    const Json* value = JsonRead::member(map, key);
    if (!value || !value->is_number()) {
        return 0;
    }
    if (value->is_number_integer()) {
        return value->get<int64_t>();
    }
    // Cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
    const double d = std::trunc(value->get<double>());
    // Beyond these bounds the cast is undefined; such sequences only need to sort last or first.
    constexpr double kLimit = 9.0e18;
    // The limit lies just under the int64_t maximum of about 9.22e18, so a value that passes both
    // tests fits the cast.
    if (d >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (d <= -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(d);
}

}  // namespace

BarcodeRuleDef BarcodeRuleDef::fromJson(const Json& map) {
    BarcodeRuleDef rule;
    rule.name = textOr(map, "name", rule.name);
    rule.sequence = truncatedInteger(map, "sequence");
    rule.type = textOr(map, "type", rule.type);
    rule.encoding = textOr(map, "encoding", rule.encoding);
    rule.pattern = textOr(map, "pattern", rule.pattern);
    rule.alias = textOr(map, "alias", rule.alias);
    return rule;
}

}  // namespace corvel
