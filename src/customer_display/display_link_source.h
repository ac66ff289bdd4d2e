#pragma once

#include <QString>

#include "customer_display/display_config.h"
#include "customer_display/display_state.h"

namespace corvel {

// The three settings that decide whether a display process runs and where.
struct DisplayLinkSettings {
    bool enabled = false;     // "customer_display"
    QString customerMonitor;  // "customer_monitor", empty for automatic
    QString posMonitor;       // "pos_monitor", empty for automatic

    bool operator==(const DisplayLinkSettings&) const = default;
};

// What the display link reads of the point of sale, each time afresh.
class DisplayLinkSource {
public:
    virtual ~DisplayLinkSource() = default;
    virtual DisplayLinkSettings linkSettings() const = 0;
    virtual DisplayConfig displayConfig() const = 0;
    virtual DisplayState displayState() const = 0;
};

}  // namespace corvel
