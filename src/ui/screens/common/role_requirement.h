#pragma once

#include <QString>
#include <optional>

namespace corvel {

class AppState;

// Actions that only a manager working at the till may do, whatever the permission table says: the rule belongs to
// the point of sale, and the server checks it on the working employee. A manager's on-the-spot validation cannot
// stand in for it, so such an action is refused before any PIN is asked.
class RoleRequirement {
public:
    enum class Action {
        closeSession,  // the point of sale's "close requires a manager"
        resetToDraft,  // the server puts a sale back to draft for a manager only
    };

    // The text key of the refusal; none when whoever works may go on (to the permission gate).
    static std::optional<QString> refusal(Action action, const AppState& state);
};

}  // namespace corvel
