/*
 * Edits the typed PIN and runs a login check on it, where a refusal or an AppException ends up as
 * the stored error with the PIN emptied.
 */
#include "ui/screens/startup/pin_entry.h"

namespace corvel {

void PinEntry::press(KeypadKey key) {
    KeypadOptions options;
    options.decimals = false;
    options.code = true;
    if (std::optional<QString> next = KeypadReducer::press(m_pin, key, options)) {
        setPin(*next);
    }
}

// Only ASCII digits are kept, so "12a3" becomes "123".
void PinEntry::setPin(const QString& pin) {
    QString digits;
    for (const QChar c : pin) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
        }
    }
    m_pin = digits;
}

QCoro::Task<bool> PinEntry::submit(std::shared_ptr<PinEntry> self) {
    if (!self->canSubmit()) {
        co_return false;
    }
    self->m_busy = true;
    const QString pin = self->m_pin;
    std::optional<PinRefusal> refusal;
    const Login login = self->m_login;
    try {
        refusal = co_await login(pin);
    } catch (const AppException& error) {
        refusal = PinRefusal(error);
    }
    // After close() the outcome is still returned, but the error, busy flag and PIN stay as they
    // are.
    if (self->m_closed) {
        co_return !refusal.has_value();
    }
    if (!refusal) {
        co_return true;
    }
    self->m_error = refusal;
    self->m_busy = false;
    self->m_pin.clear();
    co_return false;
}

}  // namespace corvel
