/*
 * Reads a currency from JSON and writes it back under the same keys. Rounding and comparing go by
 * the currency's rounding step; decimalPlaces takes no part in them.
 */
#include "core/currency_info.h"

#include "core/float_round.h"
#include "core/json_read.h"
#include "core/json_type_error.h"

namespace corvel {

namespace {

// A missing member and a null both give the fallback. An empty text is kept as it is, and a value
// of another kind throws instead of being replaced.
QString textOr(const Json& map, const char* key, const QString& fallback) {
    const Json* value = JsonRead::member(map, key);
    if (!value || value->is_null()) {
        return fallback;
    }
    if (!value->is_string()) {
        throw JsonTypeError(std::string("type error: \"") + key + "\" must be text");
    }
    return QString::fromStdString(value->get<std::string>());
}

}  // namespace

CurrencyInfo CurrencyInfo::fromJson(const Json& map) {
    CurrencyInfo c;
    c.id = JsonRead::requireInt(map, "id");
    c.name = QString::fromStdString(JsonRead::requireText(map, "name"));
    // The name has to be read first, as it stands in for a missing symbol: a currency named "EUR"
    // without one gets "EUR".
    c.symbol = textOr(map, "symbol", c.name);
    c.position = textOr(map, "position", QStringLiteral("after"));
    c.rounding = JsonRead::requireNumber(map, "rounding");
    c.decimalPlaces = static_cast<int>(JsonRead::requireInt(map, "decimal_places"));
    return c;
}

Json CurrencyInfo::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name.toStdString();
    j["symbol"] = symbol.toStdString();
    j["position"] = position.toStdString();
    j["rounding"] = rounding;
    j["decimal_places"] = decimalPlaces;
    return j;
}

double CurrencyInfo::round(double x) const {
    return floatRound(x, rounding);
}

int CurrencyInfo::compare(double a, double b) const {
    return floatCompare(a, b, rounding);
}

}  // namespace corvel
