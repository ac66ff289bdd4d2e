#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "state/app_controller.h"
#include "ui/controls/keypad_reducer.h"

namespace corvel {

// The PIN dialog's state without widgets: digits typed on the keypad only, one check at a time, and after a
// refusal the reason shown and the PIN emptied for the next try.
class PinEntry {
public:
    // AppController::employeeLogin for one employee: none when logged in.
    using Login = std::function<QCoro::Task<std::optional<PinRefusal>>(QString pin)>;

    explicit PinEntry(Login login) : m_login(std::move(login)) {}

    const QString& pin() const { return m_pin; }
    const std::optional<PinRefusal>& error() const { return m_error; }
    bool busy() const { return m_busy; }
    // OK: not while a check runs, nor with no digit typed.
    bool canSubmit() const { return !m_busy && !m_pin.isEmpty(); }
    void press(KeypadKey key);
    void setPin(const QString& pin);
    // The dialog went away: a running check's outcome is no longer shown (the login itself stands).
    void close() { m_closed = true; }

    // True when the employee is logged in. The caller keeps the model alive by the shared pointer.
    static QCoro::Task<bool> submit(std::shared_ptr<PinEntry> self);

private:
    Login m_login;
    QString m_pin;
    std::optional<PinRefusal> m_error;
    bool m_busy = false;
    bool m_closed = false;
};

}  // namespace corvel
