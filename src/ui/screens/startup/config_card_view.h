#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/json.h"

namespace corvel {

// What one point-of-sale card shows, read from a "list_configs" entry.
struct ConfigCardView {
    std::optional<int64_t> id;
    QString name;
    QString subtitle;  // company and currency joined by " · "
    QString sessionKey;
    QColor sessionColor;  // invalid: the theme's neutral grey
    QString sessionUser;  // empty: no user chip
    bool desktopEnabled = false;

    static ConfigCardView of(const Json& config);
    // A tap selects only an enabled point of sale with an id, and only while nothing else runs.
    bool selectable(bool busy) const { return desktopEnabled && id.has_value() && !busy; }
};

}  // namespace corvel
