#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "domain/pos/perm.h"

class QWidget;

namespace corvel {

class AppContext;
class PosBootstrap;

// The one gate of every guarded action. The role of whoever works decides through the permission table; a
// refused action asks a manager's on-the-spot validation (PIN, or the settings password without employee
// login) when the table allows it, else it is refused with a warning. Dialogs and messages open over context.
class PermissionGuard {
public:
    // True when the action may go ahead.
    static QCoro::Task<bool> ensurePermission(QWidget* context, AppContext& app, Perm perm);
    // Runs action only when the gate opens.
    static QCoro::Task<void> guarded(QWidget* context, AppContext& app, Perm perm, std::function<void()> action);
    // The manager validation dialog for the point of sale given (the loaded one when the gate opens it); true when
    // a manager or the settings password validated.
    static QCoro::Task<bool> managerValidation(QWidget* context, AppContext& app, Perm perm,
                                               std::shared_ptr<const PosBootstrap> boot);
};

}  // namespace corvel
