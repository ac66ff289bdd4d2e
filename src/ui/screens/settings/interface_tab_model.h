#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <vector>

#include "l10n/s.h"
#include "ui/screens/settings/setting_choices.h"
#include "ui/screens/settings/settings_writer.h"

namespace corvel {

// The decisions of the interface page of the settings: languages, zoom, grid and keyboard choices, and full
// screen, which the window must reach before the setting is written.
class InterfaceTabModel {
public:
    // Asks the window manager to enter (true) or leave full screen; true once the window is in that state.
    using FullScreenRequest = std::function<QCoro::Task<bool>(bool fullScreen)>;

    // "fr", "ar", "en", each labelled in its own language.
    static std::vector<SettingChoice> languages(const QString& stored);
    static std::vector<SettingChoice> gridColumns(int64_t stored, const S& s);
    static std::vector<SettingChoice> virtualKeyboards(const QString& stored, const S& s);

    // The zoom slider runs from 0.7 to 1.6 in tenths; its positions are tenths (7 to 16).
    static constexpr int kZoomMinStep = 7;
    static constexpr int kZoomMaxStep = 16;
    // The stored scale as a whole percentage ("110").
    static int zoomPercent(double scale);
    // "Interface zoom : 110 %".
    static QString zoomTitle(double scale, const S& s);
    // The slider position of a stored scale, limited to the slider's range.
    static int zoomStep(double scale);
    static double scaleOfStep(int step);

    // Full screen first, then the setting; a refused request changes nothing. True when the setting was saved.
    static QCoro::Task<bool> setFullScreen(SettingsWriter writer, FullScreenRequest request, bool fullScreen);
};

}  // namespace corvel
