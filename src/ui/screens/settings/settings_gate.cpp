/*
 * Runs a password check on a worker thread and publishes its progress and result through signals.
 * The changed signal is sent once when a check starts and once when it ends, followed by checked.
 */
#include "ui/screens/settings/settings_gate.h"

#include <qcoro/qcorofuture.h>

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "core/pin_cache.h"
#include "state/app_state.h"

namespace corvel {

QString SettingsGate::passwordHash(const AppState& state) {
    return state.boot() ? state.boot()->config().settingsPasswordHash() : QString();
}

QFuture<bool> SettingsGate::verifyInBackground(QString typed, QString hash) {
    return QtConcurrent::run([typed = std::move(typed), hash = std::move(hash)] {
        // An exception counts as a mismatch; otherwise the future would carry it into check and
        // leave m_checking set.
        try {
            return PinCache::verify(typed, hash);
        } catch (const std::exception&) {
            return false;
        }
    });
}

QCoro::Task<void> SettingsGate::check(QString typed, QString hash) {
    if (m_checking) {
        co_return;
    }
    m_checking = true;
    m_errorKey.clear();
    emit changed();
    QPointer<SettingsGate> self = this;
    // The hash is copied here, not moved, because a failed check still needs it to choose the
    // error key.
    const bool accepted = co_await verifyInBackground(std::move(typed), hash);
    if (!self) {
        co_return;
    }
    m_checking = false;
    m_unlocked = accepted;
    if (!accepted) {
        m_errorKey = PinCache::readable(hash) ? QStringLiteral("settings.password_wrong")
                                               : QStringLiteral("settings.password_unreadable");
    }
    emit changed();
    emit checked(accepted);
}

}  // namespace corvel
