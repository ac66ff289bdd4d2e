/*
 * Lets the permission table answer first, and turns to manager validation or refusal only when it
 * says no.
 */
#include "ui/screens/common/permission_gate.h"

namespace corvel {

GateDecision PermissionGate::decide(const PermissionTable& table, bool isManager, Perm perm) {
    if (table.allows(perm, isManager)) {
        return GateDecision::allowed;
    }
    return table.managerValidation() ? GateDecision::validate : GateDecision::denied;
}

}  // namespace corvel
