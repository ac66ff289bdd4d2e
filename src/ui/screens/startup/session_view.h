#pragma once

#include <QString>
#include <optional>

#include "l10n/s.h"

namespace corvel {

class AppState;

// The session screen's decisions, read from the application state.
class SessionView {
public:
    // The state line: a key and its parameters.
    static std::pair<QString, TextParams> stateText(const AppState& state);
    // A session may be opened from here: online, and no session or one waiting for its opening.
    static bool openingOffered(const AppState& state);
    // The opening amount as typed: spaces ignored, comma as decimal point; none when unreadable or below 0.
    static std::optional<double> openingCash(const QString& text);
};

}  // namespace corvel
