#pragma once

#include <QString>

#include "core/json.h"

namespace corvel {

// One line of the sale as the customer sees it.
struct DisplayLine {
    QString name;
    double qty = 0;  // negative for a returned product
    double unit = 0;
    double total = 0;
    double discount = 0;  // percent

    Json toJson() const;
    // Raises JsonTypeError on a member of the wrong kind; missing or null members give their defaults.
    static DisplayLine fromJson(const Json& map);

    bool operator==(const DisplayLine&) const = default;
};

}  // namespace corvel
