#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <vector>

#include "l10n/s.h"
#include "state/app_settings.h"
#include "ui/screens/settings/setting_choices.h"
#include "ui/screens/settings/settings_hooks.h"
#include "ui/screens/settings/settings_writer.h"

namespace corvel {

class AppController;
class AppSettings;
class AppState;

// The decisions of the point-of-sale page of the settings: what it shows for the current settings and
// application state, the choices its controls offer, and its actions.
class PosTabModel {
public:
    enum class Progress { none, indeterminate, value };

    struct View {
        // The loaded point of sale; absent without one.
        bool showSelectedPos = false;
        QString posTitle;
        QString posLines;
        // Online only.
        bool showChangePos = false;
        // Online and not busy.
        bool syncEnabled = false;
        QString lastSync;
        Progress progress = Progress::none;
        double progressValue = 0;
        QString nomenclatureTitle;
        QString nomenclatureRules;  // one rule a line; empty without rules
        // A second line under the loyalty help; empty when none.
        QString loyaltyStatus;
        QString productCreateNote;
        QString saleOrdersNote;
        bool saleOrderOptionsEnabled = false;
    };

    static View view(const AppSettings& settings, const AppState& state, const SettingsHooks& hooks, const S& s);

    // The scanner slider: 20 to 150 ms in steps of 10; a stored value outside shows at the nearest end.
    static constexpr int kScannerMinMs = int(AppSettings::kMinScannerDelayMs);
    static constexpr int kScannerMaxMs = int(AppSettings::kMaxScannerDelayMs);
    static constexpr int kScannerStepMs = 10;
    static int scannerSliderValue(int64_t storedMs);
    static int64_t scannerDelayOf(double sliderValue);

    static std::vector<SettingChoice> scannerMinLengths(int64_t stored);
    static std::vector<SettingChoice> autoSyncChoices(int64_t stored, const S& s);
    static std::vector<SettingChoice> sessionReportChoices(const S& s);
    static std::vector<SettingChoice> saleOrderModes(const S& s);

    // Saves the period, then restarts the automatic synchronisation with it (0 stops it).
    static QCoro::Task<void> setAutoSync(SettingsWriter writer, AppController& controller, int64_t minutes);
    // Saves the switch, then the open cart follows it; turning it on fetches the customer's balance again.
    static QCoro::Task<void> setLoyalty(SettingsWriter writer, SettingsHooks hooks, bool enabled);
    // Back to the point-of-sale choice. On failure the automatic synchronisation (stopped by the attempt) runs
    // again and the failure is given back to be shown.
    static QCoro::Task<std::optional<std::exception_ptr>> changePointOfSale(AppController& controller);
    // A manual synchronisation; the failure, if any.
    static QCoro::Task<std::optional<std::exception_ptr>> runSync(AppController& controller, bool full);
};

}  // namespace corvel
