#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/json.h"
#include "customer_display/display_line.h"
#include "customer_display/display_sale.h"

namespace corvel {

// What the display shows now. The default value is the inactive state.
struct DisplayState {
    bool active = false;
    std::vector<DisplayLine> lines;
    double total = 0;
    double discount = 0;
    QString customer;
    std::optional<DisplaySale> sale;

    static DisplayState inactive() { return {}; }

    // Sum of the quantities; returned lines subtract.
    double itemCount() const;

    // The "state" message.
    Json toJson() const;
    // Lenient about missing values, strict about kinds: raises JsonTypeError on a member of the wrong kind.
    static DisplayState fromJson(const Json& message);

    bool operator==(const DisplayState&) const = default;
};

}  // namespace corvel
