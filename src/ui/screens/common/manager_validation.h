#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/models/employee_info.h"
#include "domain/pos/perm.h"
#include "domain/pos/permission_table.h"
#include "state/app_controller.h"

namespace corvel {

class Logger;
class PosBootstrap;

// The manager validation dialog's state and decisions, without widgets: which managers may validate, which form
// the dialog takes, and one validation attempt at a time (a manager's PIN, or the settings password checked off
// the interface thread).
class ManagerValidation {
public:
    enum class Form { pin, password, none };

    struct Checks {
        // AppController::verifyEmployeePin: none when the PIN is right.
        std::function<QCoro::Task<std::optional<PinRefusal>>(EmployeeInfo manager, QString pin)> verifyPin;
        // The settings password against its stored hash, off the interface thread.
        std::function<QCoro::Task<bool>(QString text, QString hash)> verifyPassword;
    };

    // boot may be null (no point of sale loaded: nobody to validate).
    ManagerValidation(Perm perm, const PosBootstrap* boot, const PermissionTable& table, Checks checks, Logger& logger);

    // The managers offered: none unless the point of sale logs employees in and advanced users may do the action;
    // else the employees whose role is "manager", in the server's order.
    static std::vector<EmployeeInfo> managersFor(Perm perm, const PosBootstrap* boot, const PermissionTable& table);
    // The configuration's settings-password hash when it is a non-empty text.
    static std::optional<QString> settingsPassword(const PosBootstrap* boot);
    // The PIN checker the settings password uses: a damaged hash never matches (logged), and the attempt then
    // says the stored password is damaged.
    static QCoro::Task<bool> verifyPasswordInBackground(QString text, QString hash, Logger& logger);

    Perm perm() const { return m_perm; }
    Form form() const;
    const std::vector<EmployeeInfo>& managers() const { return m_managers; }
    std::optional<int> chosen() const { return m_chosen; }
    void choose(std::optional<int> index) { m_chosen = index; }
    const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    bool busy() const { return m_busy; }
    // The last failure: a translation key or an error; none before the first failure and during an attempt.
    const std::optional<PinRefusal>& error() const { return m_error; }
    // The Validate button: not while busy, and in the PIN form only once a manager is chosen.
    bool canPress() const;
    // The dialog went away: a running attempt ends without effect.
    void close() { m_closed = true; }
    bool closed() const { return m_closed; }

    // One attempt (Enter or Validate): true when validated (logged). While busy it does nothing and gives false.
    // The caller keeps the model alive by the shared pointer.
    static QCoro::Task<bool> validate(std::shared_ptr<ManagerValidation> self);

private:
    Perm m_perm;
    std::vector<EmployeeInfo> m_managers;
    std::optional<QString> m_passwordHash;
    Checks m_checks;
    Logger& m_logger;
    std::optional<int> m_chosen;
    QString m_text;
    bool m_busy = false;
    bool m_closed = false;
    std::optional<PinRefusal> m_error;
};

}  // namespace corvel
