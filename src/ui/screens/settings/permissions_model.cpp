/*
 * Supplies the permission groups and the texts about the current user and manager validation, all
 * worked out from the state passed in.
 */
#include "ui/screens/settings/permissions_model.h"

#include "state/app_state.h"

namespace corvel {

const std::vector<PermissionsModel::Group>& PermissionsModel::groups() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<Group> groups = {
        {"perm.group_cart",
         {Perm::discount, Perm::price, Perm::returnLine, Perm::removeLine, Perm::clearCart, Perm::openPrice}},
        {"perm.group_sale",
         {Perm::viewCost, Perm::invoice, Perm::reprint, Perm::saleOrder, Perm::customerCreate, Perm::productCreate}},
        {"perm.group_orders", {Perm::refundOrder, Perm::modifyOrder}},
        {"perm.group_session", {Perm::cashInOut, Perm::closeSession, Perm::sessionReport}},
    };
    return groups;
}

QString PermissionsModel::currentUserLine(const AppState& state, const S& s) {
    QString name;
    // An employee takes precedence over the user of the loaded data. With neither, the name stays
    // empty and the line still gives the access level.
    if (const auto& employee = state.employee()) {
        name = employee->name();
    } else if (state.boot()) {
        name = state.boot()->user().name();
    }
    return s.t(QStringLiteral("perm.current_user")) + QStringLiteral(" : ") + name + QStringLiteral(" — ") +
           s.t(state.isManager() ? QStringLiteral("perm.advanced") : QStringLiteral("perm.basic"));
}

// Gives 0 when nothing is loaded, the same as when no employee is a manager.
int PermissionsModel::managerCount(const AppState& state) {
    int count = 0;
    if (state.boot()) {
        for (const EmployeeInfo& employee : state.boot()->employees()) {
            if (employee.role() == QLatin1String("manager")) {
                ++count;
            }
        }
    }
    return count;
}

QString PermissionsModel::validationNote(const AppState& state, const S& s) {
    // Without loaded data the note is the one for disabled HR.
    if (state.boot() && state.boot()->config().hrEnabled()) {
        return s.t(QStringLiteral("perm.hr_note"), {{QStringLiteral("n"), managerCount(state)}});
    }
    return s.t(QStringLiteral("perm.no_hr_note"));
}

}  // namespace corvel
