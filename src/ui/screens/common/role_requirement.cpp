/*
 * Decides whether a manager-only action is refused before the permission gate, from the loaded
 * point of sale and whoever works.
 */
#include "ui/screens/common/role_requirement.h"

#include "data/models/pos_bootstrap.h"
#include "state/app_state.h"

namespace corvel {

std::optional<QString> RoleRequirement::refusal(Action action, const AppState& state) {
    // Managers pass, and without a loaded point of sale there is no setting to check, so nothing
    // is refused.
    if (!state.boot() || state.isManager()) {
        return std::nullopt;
    }
    switch (action) {
        case Action::closeSession:
            if (state.boot()->config().closeRequiresManager()) {
                return QStringLiteral("err.api.MANAGER_REQUIRED");
            }
            break;
        case Action::resetToDraft:
            // Without employee login the server checks nobody's role.
            if (state.employee()) {
                return QStringLiteral("err.api.RESET_NOT_ALLOWED");
            }
            break;
    }
    return std::nullopt;
}

}  // namespace corvel
