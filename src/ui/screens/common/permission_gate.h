#pragma once

#include "domain/pos/perm.h"
#include "domain/pos/permission_table.h"

namespace corvel {

// What the gate does with a guarded action for whoever is working.
enum class GateDecision {
    allowed,   // go ahead, nothing shown
    validate,  // a manager must validate on the spot
    denied,    // refused with a warning
};

class PermissionGate {
public:
    static GateDecision decide(const PermissionTable& table, bool isManager, Perm perm);
};

}  // namespace corvel
