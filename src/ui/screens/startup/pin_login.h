#pragma once

#include <qcoro/qcorotask.h>

#include "data/models/employee_info.h"

class QWidget;

namespace corvel {

class AppContext;

// Logs an employee in as cashier: through the PIN dialog when the employee has a PIN, else at once (a failure
// is then a red toast). With unlockOnly the controller goes straight back to selling (the lock screen); without,
// on to the session check. True when the employee is logged in.
class PinLogin {
public:
    static QCoro::Task<bool> run(QWidget* context, AppContext& app, EmployeeInfo employee, bool unlockOnly = false);
};

}  // namespace corvel
