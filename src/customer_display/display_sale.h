#pragma once

#include <QString>

#include "core/json.h"

namespace corvel {

// The last finished sale; a new reference brings up the thank-you panel.
struct DisplaySale {
    QString reference;
    // As the till summed it up (SaleFigures): total + rounding + change is what was tendered.
    double total = 0;
    double change = 0;
    double rounding = 0;

    double paid() const { return total + rounding + change; }
    // What the customer had to pay: the total after cash rounding.
    double due() const { return total + rounding; }

    Json toJson() const;
    // Raises JsonTypeError on a member of the wrong kind.
    static DisplaySale fromJson(const Json& map);

    bool operator==(const DisplaySale&) const = default;
};

}  // namespace corvel
