#pragma once

#include <QString>
#include <cstdint>

#include "core/json.h"

namespace corvel {

// The company currency: symbol placement and its own rounding step.
struct CurrencyInfo {
    int64_t id = 0;
    QString name;
    QString symbol;
    QString position = QStringLiteral("after");  // "before" or "after"
    double rounding = 0.01;
    int decimalPlaces = 2;

    // Strict: a member of the wrong kind throws JsonTypeError.
    static CurrencyInfo fromJson(const Json& map);
    Json toJson() const;

    double round(double x) const;
    int compare(double a, double b) const;
};

}  // namespace corvel
