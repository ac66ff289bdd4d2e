#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "customer_display/display_status.h"
#include "customer_display/monitor_info.h"
#include "l10n/s.h"
#include "ui/screens/settings/setting_choices.h"

namespace corvel {

// The choices of the screens page, free of widgets.
class ScreensTabModel {
public:
    // "Monitor 2 - 1920x1080 - primary".
    static QString monitorLabel(const MonitorInfo& monitor, const S& texts);
    // The automatic entry, every monitor, then a stored monitor that is not connected, so a stored choice stays
    // selected while its monitor is unplugged.
    static std::vector<SettingChoice> monitorChoices(const QList<MonitorInfo>& monitors, const QString& stored,
                                                     const QString& autoLabel, const S& texts);
    // The fixed seconds, then the stored value when it is none of them.
    static std::vector<SettingChoice> secondsChoices(const std::vector<int>& fixed, int64_t stored, const S& texts);
    static unsigned statusColour(DisplayStatus status);
};

}  // namespace corvel
