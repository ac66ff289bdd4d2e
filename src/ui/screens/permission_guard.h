#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

#include "domain/pos/perm.h"

class QWidget;

namespace corvel {

class AppContext;

// The one gate of every guarded action. The role of whoever works decides through the permission table; a
// refused action asks a manager's on-the-spot validation (PIN, or the settings password without employee
// login) when the table allows it, else it is refused with a warning. Dialogs and messages open over context.
class PermissionGuard {
public:
    // True when the action may go ahead.
    static QCoro::Task<bool> ensurePermission(QWidget* context, AppContext& app, Perm perm);
    // Runs action only when the gate opens.
    static QCoro::Task<void> guarded(QWidget* context, AppContext& app, Perm perm, std::function<void()> action);
};

}  // namespace corvel
