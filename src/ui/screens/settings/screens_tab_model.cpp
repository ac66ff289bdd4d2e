/*
 * Turns monitors, durations and display states into what the screens page shows, adding a stored
 * value that the offered ones lack so that the page can still select it.
 */
#include "ui/screens/settings/screens_tab_model.h"

#include <algorithm>

namespace corvel {

QString ScreensTabModel::monitorLabel(const MonitorInfo& monitor, const S& texts) {
    QString label = texts.t(QStringLiteral("screens.monitor_n"), {{QStringLiteral("n"), monitor.number}}) +
                    QStringLiteral(" - ") + monitor.resolution();
    if (monitor.isPrimary) {
        label += QStringLiteral(" - ") + texts.t(QStringLiteral("screens.primary"));
    }
    return label;
}

std::vector<SettingChoice> ScreensTabModel::monitorChoices(const QList<MonitorInfo>& monitors, const QString& stored,
                                                           const QString& autoLabel, const S& texts) {
    std::vector<SettingChoice> choices{{QString(), autoLabel}};
    // An empty stored id stands for the automatic entry, which is already in the list.
    bool listed = stored.isEmpty();
    for (const MonitorInfo& monitor : monitors) {
        choices.push_back({monitor.id, monitorLabel(monitor, texts)});
        listed = listed || monitor.id == stored;
    }
    if (!listed) {
        // The id is kept as the value, so the choice holds again once the monitor is plugged in.
        choices.push_back({stored, texts.t(QStringLiteral("screens.disconnected"))});
    }
    return choices;
}

std::vector<SettingChoice> ScreensTabModel::secondsChoices(const std::vector<int>& fixed, int64_t stored,
                                                           const S& texts) {
    std::vector<SettingChoice> choices;
    // The number goes in as qlonglong, the type in which the page also wraps the stored value.
    const auto add = [&](int64_t n) {
        choices.push_back(
            {qlonglong(n), texts.t(QStringLiteral("screens.seconds"), {{QStringLiteral("n"), qlonglong(n)}})});
    };
    for (int n : fixed) {
        add(n);
    }
    if (std::find(fixed.begin(), fixed.end(), stored) == fixed.end()) {
        // An unlisted value goes to the end, not into numeric order: 12 follows 30 in 5, 8, 10,
        // 15, 20, 30.
        add(stored);
    }
    return choices;
}

// The colours are 0xAARRGGBB with full opacity: grey for off, orange while waiting, green when
// connected and red for an error.
unsigned ScreensTabModel::statusColour(DisplayStatus status) {
    switch (status) {
        case DisplayStatus::off:
            return 0xFF9CA3AFu;
        case DisplayStatus::noMonitor:
        case DisplayStatus::starting:
            return 0xFFEA580Cu;
        case DisplayStatus::connected:
            return 0xFF16A34Au;
        case DisplayStatus::error:
            return 0xFFDC2626u;
    }
    return 0xFF9CA3AFu;
}

}  // namespace corvel
