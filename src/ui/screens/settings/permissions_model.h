#pragma once

#include <QString>
#include <array>
#include <vector>

#include "domain/pos/perm.h"
#include "domain/pos/permission_table.h"
#include "l10n/s.h"

namespace corvel {

class AppState;

// The decisions of the permissions page: which guarded actions it lists, by group (printing labels is not
// among them), what each switch shows, and the two notes on who the current user is and who may validate.
class PermissionsModel {
public:
    struct Group {
        const char* titleKey;
        std::vector<Perm> perms;
    };

    static const std::vector<Group>& groups();

    // "Current user : Name — Basic": the logged-in employee, else the server user, with their role.
    static QString currentUserLine(const AppState& state, const S& s);
    // How a refused action can be validated: by the managers' PINs with employee login, else the password.
    static QString validationNote(const AppState& state, const S& s);
    // The number of the point of sale's employees whose role is exactly "manager".
    static int managerCount(const AppState& state);
};

}  // namespace corvel
