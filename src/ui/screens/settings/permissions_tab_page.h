#pragma once

#include "domain/pos/permission_table.h"
#include "ui/screens/settings/settings_page.h"

namespace corvel {

// The permissions page: for each guarded action, whether a basic user (cashier) and an advanced user (manager)
// may do it, and whether a manager may validate a refused action on the spot. Each switch writes the whole
// table at once; the next guarded action anywhere follows it.
class PermissionsTabPage : public SettingsPage {
    Q_OBJECT
public:
    PermissionsTabPage(SettingsEnv env, QWidget* parent = nullptr);

private:
    void buildHeader();
    void buildGroup(const char* titleKey, const std::vector<Perm>& perms);
    void saveTable(const PermissionTable& table);
};

}  // namespace corvel
