/*
 * Converts stored interface settings into what the page's controls show, and fixes the order in
 * which full screen is applied and saved. The three lists end in SettingChoices::withStored, which
 * receives the stored value and a label for it. The zoom functions go between a scale, a whole
 * percentage and a slider step, and keep no state.
 */
#include "ui/screens/settings/interface_tab_model.h"

#include <algorithm>
#include <cmath>

#include "core/fmt.h"

namespace corvel {

std::vector<SettingChoice> InterfaceTabModel::languages(const QString& stored) {
    return SettingChoices::withStored({{QStringLiteral("fr"), QStringLiteral("Français")},
                                       {QStringLiteral("ar"), QStringLiteral("العربية")},
                                       {QStringLiteral("en"), QStringLiteral("English")}},
                                      stored, stored);
}

std::vector<SettingChoice> InterfaceTabModel::gridColumns(int64_t stored, const S& s) {
    std::vector<SettingChoice> choices{{qlonglong(0), s.t(QStringLiteral("settings.auto"))}};
    for (int columns = 3; columns <= 8; ++columns) {
        choices.push_back({qlonglong(columns), QString::number(columns)});
    }
    return SettingChoices::withStored(std::move(choices), qlonglong(stored), QString::number(stored));
}

std::vector<SettingChoice> InterfaceTabModel::virtualKeyboards(const QString& stored, const S& s) {
    std::vector<SettingChoice> choices;
    for (const char* mode : {"off", "touch", "always"}) {
        const QString value = QString::fromLatin1(mode);
        // The mode is both the saved value and the end of the text's key: "touch" looks up
        // settings.virtual_keyboard_touch, so a new mode needs its own text.
        choices.push_back({value, s.t(QStringLiteral("settings.virtual_keyboard_") + value)});
    }
    return SettingChoices::withStored(std::move(choices), stored, stored);
}

int InterfaceTabModel::zoomPercent(double scale) {
    // Rounded, because a cast alone would cut 1.15 * 100, just under 115 in binary, to 114.
    return static_cast<int>(std::lround(scale * 100));
}

QString InterfaceTabModel::zoomTitle(double scale, const S& s) {
    // The figure and its unit in one isolate: in an Arabic title they would read "% 110".
    return s.t(QStringLiteral("settings.ui_scale")) + QStringLiteral(" : ") +
           Fmt::isolated(QString::number(zoomPercent(scale)) + QStringLiteral(" %"));
}

int InterfaceTabModel::zoomStep(double scale) {
    // Rounded first, then limited: 1.25 gives 12.5 and step 13, while 0.5 gives 5 and is raised to
    // 7.
    return std::clamp(static_cast<int>(std::lround(scale * 10)), kZoomMinStep, kZoomMaxStep);
}

double InterfaceTabModel::scaleOfStep(int step) {
    return std::clamp(step, kZoomMinStep, kZoomMaxStep) / 10.0;
}

// An empty request goes straight to the write. False stands for a refusal as well as for a write
// that reports false.
QCoro::Task<bool> InterfaceTabModel::setFullScreen(SettingsWriter writer, FullScreenRequest request, bool fullScreen) {
    if (request) {
        QCoro::Task<bool> asked = request(fullScreen);
        const bool granted = co_await std::move(asked);
        if (!granted) {
            co_return false;
        }
    }
    const AppSettings::Changes changes{.fullScreen = fullScreen};
    const bool saved = co_await writer.change(changes);
    co_return saved;
}

}  // namespace corvel
