#pragma once

namespace corvel {

class AppContext;
class Navigator;

// The full pages the back-office screens push over themselves; each pops itself with its back button.
class ScreenPages {
public:
    static void pushDiagnostics(AppContext& context, Navigator& nav);
    // The settings screen; a page that says it is not there yet until it is built.
    static void pushSettings(AppContext& context, Navigator& nav);
};

}  // namespace corvel
