#pragma once

#include <array>
#include <optional>

#include "core/json.h"
#include "domain/pos/perm.h"

namespace corvel {

// Which guarded actions each role may do on this workstation, and whether a manager may validate a refused
// one on the spot. Only explicit settings are kept; an action without one follows its default. Immutable.
class PermissionTable {
public:
    PermissionTable() = default;

    bool allows(Perm perm, bool advanced) const;
    // The explicit setting of a role, none when its default applies.
    std::optional<bool> entry(Perm perm, bool advanced) const;
    bool managerValidation() const { return m_managerValidation; }

    PermissionTable set(Perm perm, bool advanced, bool allowed) const;
    PermissionTable withValidation(bool managerValidation) const;
    // Every default back, the manager-validation choice kept.
    PermissionTable reset() const;

    // {"basic": {...}, "advanced": {...}, "manager_validation": flag}, keys in action order.
    Json toJson() const;
    // Lenient: anything unreadable takes its default; unknown actions and non-boolean settings are dropped.
    static PermissionTable fromJson(const Json& value);

    bool operator==(const PermissionTable&) const = default;

private:
    using RoleMap = std::array<std::optional<bool>, kPermCount>;

    static RoleMap readRole(const Json& value);
    static Json writeRole(const RoleMap& role);

    RoleMap m_basic{};
    RoleMap m_advanced{};
    bool m_managerValidation = true;
};

}  // namespace corvel
