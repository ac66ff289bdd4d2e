/*
 * Puts the diagnostics and settings pages on a navigator, each wrapped in a Page route, and starts
 * the push without waiting for it.
 */
#include "ui/screens/common/screen_pages.h"

#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/startup/diagnostics_screen.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/settings/settings_screen.h"

namespace corvel {

void ScreenPages::pushDiagnostics(AppContext& context, Navigator& nav) {
    auto* route = new Route(Route::Kind::Page, new DiagnosticsScreen(context));
    startScreenTask(context, discard(nav.push(route)), QStringLiteral("diagnostics"));
}

void ScreenPages::pushSettings(AppContext& context, Navigator& nav) {
    SettingsHooks hooks;
    AppContext* app = &context;
    // The navigator is looked up from the widget when the hook runs; with none found, nothing
    // opens. The hook holds a pointer to the context, which must outlive it.
    hooks.openDiagnostics = [app](QWidget* over) {
        if (Navigator* nav = Navigator::of(over)) {
            pushDiagnostics(*app, *nav);
        }
    };
    auto* route = new Route(Route::Kind::Page, new SettingsScreen(context, hooks));
    startScreenTask(context, discard(nav.push(route)), QStringLiteral("settings"));
}

}  // namespace corvel
