/*
 * Turns the settings, the application state and the optional hooks into plain values for display,
 * and runs the page's asynchronous actions without touching a widget. view() computes everything
 * anew and keeps nothing between calls, so its caller decides when to ask again. A hook that is
 * set takes the place of the data read from the bootstrap. The actions that save wait for the
 * writer before their follow-up work, while the point-of-sale change and the synchronisation give
 * an exception back as a value for the caller to show.
 */
#include "ui/screens/settings/pos_tab_model.h"

#include <algorithm>
#include <cmath>

#include "core/fmt.h"
#include "state/app_controller.h"
#include "state/app_settings.h"
#include "state/app_state.h"
#include "ui/screens/settings/settings_writer.h"

namespace corvel {

namespace {

QString joinLines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

// A hook that is set has the last word, even when it returns nothing. Without a hook, the result
// is empty before the bootstrap is loaded or when none is found in it.
std::optional<BarcodeNomenclature> nomenclatureOf(const AppState& state, const SettingsHooks& hooks) {
    if (hooks.nomenclature) {
        return hooks.nomenclature();
    }
    return state.boot() ? BarcodeNomenclature::fromBootstrap(state.boot()->raw()) : std::nullopt;
}

std::vector<LoyaltyProgramDef> programsOf(const AppState& state, const SettingsHooks& hooks) {
    if (hooks.loyaltyPrograms) {
        return hooks.loyaltyPrograms();
    }
    if (!state.boot()) {
        return {};
    }
    // Programs that cannot be read count as none, so the page still draws and the status line says
    // there is no program.
    try {
        return LoyaltyProgramDef::fromBootstrap(state.boot()->raw());
    } catch (const std::exception&) {
        return {};
    }
}

// The outcomes are tested in order: empty before the bootstrap is loaded, then not installed, then
// no program, then the names. Programs A and B give "A, B" in the last text.
QString loyaltyStatus(const AppState& state, const SettingsHooks& hooks, const S& s) {
    if (!state.boot()) {
        return {};
    }
    // One branch is a temporary, so the conditional yields a temporary too, and the reference
    // keeps it alive to the end of the function. Without the key it is a null value, which
    // is_object() turns down.
    const Json& loyalty = state.boot()->raw().contains("loyalty") ? state.boot()->raw()["loyalty"] : Json();
    // The type is checked before the value is read: a number 1 or a text "true" counts as not
    // available instead of raising an error.
    const bool available = loyalty.is_object() && loyalty.contains("available") && loyalty["available"].is_boolean() &&
                           loyalty["available"].get<bool>();
    if (!available) {
        return s.t(QStringLiteral("loyalty.not_installed"));
    }
    const std::vector<LoyaltyProgramDef> programs = programsOf(state, hooks);
    if (programs.empty()) {
        return s.t(QStringLiteral("loyalty.no_program"));
    }
    QStringList names;
    for (const LoyaltyProgramDef& program : programs) {
        names.append(QString::fromStdString(program.name));
    }
    return s.t(QStringLiteral("loyalty.programs"), {{QStringLiteral("names"), names.join(QStringLiteral(", "))}});
}

}  // namespace

PosTabModel::View PosTabModel::view(const AppSettings& settings, const AppState& state, const SettingsHooks& hooks,
                                    const S& s) {
    View v;
    // Without a bootstrap the title, the lines and both notes keep their empty defaults.
    if (const auto& boot = state.boot()) {
        const PosConfigInfo& config = boot->config();
        v.showSelectedPos = true;
        v.posTitle = config.name();
        QStringList lines{s.t(QStringLiteral("settings.warehouse")) + QStringLiteral(": ") + config.warehouseName(),
                          s.t(QStringLiteral("settings.location")) + QStringLiteral(": ") + config.stockLocationName(),
                          s.t(config.offlineSales() ? QStringLiteral("settings.offline_allowed")
                                                    : QStringLiteral("settings.offline_forbidden"))};
        if (config.stockAtClosing()) {
            lines.append(s.t(QStringLiteral("settings.stock_at_closing")));
        }
        v.posLines = joinLines(lines);
        if (!config.allowProductCreate()) {
            v.productCreateNote = s.t(QStringLiteral("product.create_disabled"));
        }
        if (!config.saleAvailable()) {
            v.saleOrdersNote = s.t(QStringLiteral("so.not_available"));
        }
    }
    v.showChangePos = state.online();
    v.syncEnabled = state.online() && !state.busy();
    v.lastSync = state.lastSync() ? Fmt::dateTime(*state.lastSync()) : s.t(QStringLiteral("sync.never"));
    if (state.busy() && state.syncProgress()) {
        const SyncProgress& progress = *state.syncProgress();
        // A total of 0 has no fraction to show and would divide by zero, so the bar is
        // indeterminate. Otherwise 30 of 120 gives 0.25, and a count beyond the total stops at 1.
        if (progress.total() > 0) {
            v.progress = Progress::value;
            v.progressValue = std::clamp(static_cast<double>(progress.done()) / progress.total(), 0.0, 1.0);
        } else {
            v.progress = Progress::indeterminate;
        }
    }
    if (const auto nomenclature = nomenclatureOf(state, hooks)) {
        v.nomenclatureTitle = s.t(QStringLiteral("settings.nomenclature_rules"),
                                  {{QStringLiteral("name"), nomenclature->name()},
                                   {QStringLiteral("count"), static_cast<qlonglong>(nomenclature->rules().size())}});
        QStringList rules;
        // A rule named Weight of type weight with pattern 21 reads "Weight (weight) : 21".
        for (const BarcodeRuleDef& rule : nomenclature->rules()) {
            rules.append(rule.name + QStringLiteral(" (") + rule.type + QStringLiteral(") : ") + rule.pattern);
        }
        v.nomenclatureRules = joinLines(rules);
    } else {
        v.nomenclatureTitle = s.t(QStringLiteral("settings.nomenclature_none"));
    }
    v.loyaltyStatus = loyaltyStatus(state, hooks, s);
    v.saleOrderOptionsEnabled = settings.saleOrders();
    return v;
}

// Clamping happens in 64 bits, before the narrowing to int, so a huge stored number ends at the
// maximum instead of wrapping.
int PosTabModel::scannerSliderValue(int64_t storedMs) {
    return static_cast<int>(std::clamp<int64_t>(storedMs, kScannerMinMs, kScannerMaxMs));
}

// Rounds to the nearest step, halves upwards: 47 becomes 4.7, then 5, then 50, and 44 becomes 40.
// Both ends are multiples of the step, so rounding cannot leave the range.
int64_t PosTabModel::scannerDelayOf(double sliderValue) {
    const double clamped = std::clamp(sliderValue, double(kScannerMinMs), double(kScannerMaxMs));
    return static_cast<int64_t>(std::lround(clamped / kScannerStepMs)) * kScannerStepMs;
}

std::vector<SettingChoice> PosTabModel::scannerMinLengths(int64_t stored) {
    std::vector<SettingChoice> choices;
    for (const int length : {3, 4, 6, 8}) {
        choices.push_back({qlonglong(length), QString::number(length)});
    }
    // The stored length goes along with its label because it may be none of the four offered, as 5
    // would be.
    return SettingChoices::withStored(std::move(choices), qlonglong(stored), QString::number(stored));
}

std::vector<SettingChoice> PosTabModel::autoSyncChoices(int64_t stored, const S& s) {
    // Shared by the offered periods and the stored one, so both read alike; 0 is the manual mode.
    const auto label = [&s](int64_t minutes) {
        return minutes == 0
                   ? s.t(QStringLiteral("settings.manual"))
                   : s.t(QStringLiteral("settings.every_minutes"), {{QStringLiteral("n"), qlonglong(minutes)}});
    };
    std::vector<SettingChoice> choices;
    for (const int minutes : {0, 5, 15, 30, 60}) {
        choices.push_back({qlonglong(minutes), label(minutes)});
    }
    return SettingChoices::withStored(std::move(choices), qlonglong(stored), label(stored));
}

// The first text of each pair is the value written to the setting and the second is its
// translation, so renaming a first text would no longer match what is already saved.
std::vector<SettingChoice> PosTabModel::sessionReportChoices(const S& s) {
    return {{QStringLiteral("none"), s.t(QStringLiteral("report.mode_none"))},
            {QStringLiteral("summary"), s.t(QStringLiteral("report.mode_summary"))},
            {QStringLiteral("detailed"), s.t(QStringLiteral("report.mode_detailed"))}};
}

std::vector<SettingChoice> PosTabModel::saleOrderModes(const S& s) {
    return {{QStringLiteral("ask"), s.t(QStringLiteral("so.mode_ask"))},
            {QStringLiteral("draft"), s.t(QStringLiteral("so.mode_draft"))},
            {QStringLiteral("confirmed"), s.t(QStringLiteral("so.mode_confirmed"))}};
}

// The writer is taken by value and lives in the coroutine's frame across the wait. The controller
// is not copied and must outlive the task.
QCoro::Task<void> PosTabModel::setAutoSync(SettingsWriter writer, AppController& controller, int64_t minutes) {
    AppController* target = &controller;
    const AppSettings::Changes changes{.autoSyncMinutes = minutes};
    co_await writer.change(changes);
    // The new period is already published even when its write failed, so the timer follows it either way.
    target->_startAutoSync();
}

QCoro::Task<void> PosTabModel::setLoyalty(SettingsWriter writer, SettingsHooks hooks, bool enabled) {
    const AppSettings::Changes changes{.loyaltyEnabled = enabled};
    co_await writer.change(changes);
    // The cart is recomputed after the write is awaited, so that it works with the new switch
    // value. Either hook may be unset, and switching off skips the balance refresh.
    if (hooks.recomputeSale) {
        hooks.recomputeSale();
    }
    if (enabled && hooks.refreshLoyalty) {
        hooks.refreshLoyalty();
    }
}

QCoro::Task<std::optional<std::exception_ptr>> PosTabModel::changePointOfSale(AppController& controller) {
    AppController* target = &controller;
    std::exception_ptr failure;
    try {
        co_await target->backToConfigs();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return std::nullopt;
    }
    // Reached on failure alone; after a successful change nothing is restarted here.
    target->_startAutoSync();
    // Wrapped explicitly: a bare exception_ptr handed to the task would be taken as the task's own failure.
    co_return std::optional<std::exception_ptr>(failure);
}

QCoro::Task<std::optional<std::exception_ptr>> PosTabModel::runSync(AppController& controller, bool full) {
    AppController* target = &controller;
    std::exception_ptr failure;
    try {
        co_await target->syncNow(full);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return std::nullopt;
    }
    // Needs the same explicit wrapping as in changePointOfSale, so that the failure arrives as a
    // result.
    co_return std::optional<std::exception_ptr>(failure);
}

}  // namespace corvel
