#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QObject>
#include <QString>

namespace corvel {

class AppState;

// The password gate of one opening of the settings screen. The point of sale's settings password (a PinCache
// hash sent by the server) hides the settings until it is typed; without one the screen is open to anyone. An
// unlock lasts until the screen closes; tries are unlimited.
class SettingsGate : public QObject {
    Q_OBJECT
public:
    explicit SettingsGate(QObject* parent = nullptr) : QObject(parent) {}

    // The hash that protects the settings; empty when the loaded point of sale sets none, or none is loaded.
    static QString passwordHash(const AppState& state);
    // The PBKDF2 check, run on a worker thread so the interface keeps drawing. A hash that cannot be read never
    // matches; the check then says the stored password is damaged, not that the typed one is wrong.
    static QFuture<bool> verifyInBackground(QString typed, QString hash);

    // Whether the gate hides the settings for this hash.
    bool shows(const QString& hash) const { return !hash.isEmpty() && !m_unlocked; }
    bool unlocked() const { return m_unlocked; }
    bool checking() const { return m_checking; }
    // The translation key of the last failure, empty when none.
    const QString& errorKey() const { return m_errorKey; }

    // Checks typed (exactly as typed) against hash. A result that arrives after the gate is gone is dropped.
    QCoro::Task<void> check(QString typed, QString hash);

signals:
    void changed();
    // A check ended (the password field is emptied either way).
    void checked(bool accepted);

private:
    bool m_unlocked = false;
    bool m_checking = false;
    QString m_errorKey;
};

}  // namespace corvel
