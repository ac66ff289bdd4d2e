/*
 * Decides whether a role may do an action from two arrays of optional settings, one per role,
 * indexed by the action's enum value. An empty slot means nothing was set, and only then does the
 * default count. Setters change a copy and return it, so the caller must keep the result. The JSON
 * form holds filled slots only, so defaults are not frozen into stored data.
 */
#include "domain/pos/permission_table.h"

namespace corvel {

bool PermissionTable::allows(Perm perm, bool advanced) const {
    // An explicit false beats the advanced default: an advanced user with closeSession set to
    // false is refused, and allowed when nothing is set.
    return entry(perm, advanced).value_or(advanced || PermInfo::basicDefault(perm));
}

std::optional<bool> PermissionTable::entry(Perm perm, bool advanced) const {
    const RoleMap& role = advanced ? m_advanced : m_basic;
    return role[static_cast<size_t>(perm)];
}

PermissionTable PermissionTable::set(Perm perm, bool advanced, bool allowed) const {
    PermissionTable next = *this;
    (advanced ? next.m_advanced : next.m_basic)[static_cast<size_t>(perm)] = allowed;
    return next;
}

PermissionTable PermissionTable::withValidation(bool managerValidation) const {
    PermissionTable next = *this;
    next.m_managerValidation = managerValidation;
    return next;
}

PermissionTable PermissionTable::reset() const {
    return PermissionTable().withValidation(m_managerValidation);
}

Json PermissionTable::toJson() const {
    Json json = Json::object();
    json["basic"] = writeRole(m_basic);
    json["advanced"] = writeRole(m_advanced);
    json["manager_validation"] = m_managerValidation;
    return json;
}

PermissionTable PermissionTable::fromJson(const Json& value) {
    PermissionTable table;
    if (!value.is_object()) {
        return table;
    }
    if (auto it = value.find("basic"); it != value.end()) {
        table.m_basic = readRole(*it);
    }
    if (auto it = value.find("advanced"); it != value.end()) {
        table.m_advanced = readRole(*it);
    }
    // When missing or not a boolean, the flag keeps the true of a new table.
    if (auto it = value.find("manager_validation"); it != value.end() && it->is_boolean()) {
        table.m_managerValidation = it->get<bool>();
    }
    return table;
}

PermissionTable::RoleMap PermissionTable::readRole(const Json& value) {
    RoleMap role{};
    if (!value.is_object()) {
        return role;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        // The text "true" is not converted: its slot stays empty.
        if (!it.value().is_boolean()) {
            continue;
        }
        if (const auto perm = PermInfo::byKey(it.key())) {
            role[static_cast<size_t>(*perm)] = it.value().get<bool>();
        }
    }
    return role;
}

Json PermissionTable::writeRole(const RoleMap& role) {
    Json json = Json::object();
    for (const Perm perm : PermInfo::all()) {
        // Tests whether a setting exists, not its value, so an explicit false is written too.
        if (const auto allowed = role[static_cast<size_t>(perm)]) {
            json[std::string(PermInfo::key(perm))] = *allowed;
        }
    }
    return json;
}

}  // namespace corvel
