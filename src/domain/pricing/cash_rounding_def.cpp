/*
 * Reads a cash rounding from JSON, refusing one that could not be applied, and writes it back
 * under the same keys. The step and the method are checked while reading; the strategy is accepted
 * as any text.
 */
#include "domain/pricing/cash_rounding_def.h"

#include <cmath>
#include <stdexcept>

#include "core/float_round.h"
#include "core/json_read.h"
#include "core/json_type_error.h"

namespace corvel {

namespace {

// Absent and null both give the fallback, while an empty text counts as given and is returned as
// it is.
std::string optionalText(const Json& map, std::string_view key, const std::string& fallback) {
    const Json* value = JsonRead::member(map, key);
    if (!value || value->is_null()) {
        return fallback;
    }
    if (!value->is_string()) {
        throw JsonTypeError("type error: \"" + std::string(key) + "\" must be text, got " + value->type_name());
    }
    return value->get<std::string>();
}

// A trial call asks floatRound itself, so no second list of methods has to be kept in step. Only
// std::invalid_argument means unknown; another exception would pass through.
bool knownMethod(const std::string& method) {
    try {
        floatRound(1, 1, method);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

}  // namespace

CashRoundingDef CashRoundingDef::fromJson(const Json& map) {
    CashRoundingDef c;
    c.rounding = JsonRead::requireNumber(map, "rounding");
    // A step of zero or less would round every total to nothing.
    if (!(c.rounding > 0) || !std::isfinite(c.rounding)) {
        // NaN also ends here, because NaN > 0 is false.
        throw JsonTypeError("type error: \"rounding\" must be a positive number");
    }
    c.roundingMethod = optionalText(map, "rounding_method", "HALF-UP");
    if (!knownMethod(c.roundingMethod)) {
        throw JsonTypeError("type error: \"rounding_method\" must be a known rounding method, got \"" +
                            c.roundingMethod + "\"");
    }
    c.strategy = optionalText(map, "strategy", "add_invoice_line");
    return c;
}

Json CashRoundingDef::toJson() const {
    Json j = Json::object();
    j["rounding"] = rounding;
    j["rounding_method"] = roundingMethod;
    j["strategy"] = strategy;
    return j;
}

}  // namespace corvel
