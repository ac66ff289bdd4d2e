#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <functional>

#include "core/logger.h"
#include "state/app_settings.h"

namespace corvel {

class SqliteStore;

// The one holder of the workstation's settings: every change is published at once and written back whole under
// "app.settings".
class SettingsController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* storeKey = "app.settings";

    // previous is null for the immediate first call of a listener.
    using Listener = std::function<void(const AppSettings* previous, const AppSettings& next)>;

    SettingsController(SqliteStore& store, AppSettings initial, Logger& logger);

    // The stored settings; the defaults when nothing readable is stored. A database failure reaches the caller.
    static QCoro::Task<AppSettings> load(SqliteStore& store);

    const AppSettings& state() const { return m_state; }

    // Publishes the record, then writes it; a failed write raises, and the record stays published.
    QCoro::Task<void> update(AppSettings next);
    // What settings controls call: update, and a failed write is logged and announced by saveFailed instead of
    // raised, so that every screen shows it the same way. True when stored.
    QCoro::Task<bool> save(AppSettings next);

    // Calls the listener on every change while context lives; with callNow, once at once with no previous value.
    QMetaObject::Connection listen(QObject* context, Listener listener, bool callNow = false);

signals:
    void stateChanged(const corvel::AppSettings& previous, const corvel::AppSettings& next);
    // The text of the failure of a save.
    void saveFailed(const QString& error);

private:
    SqliteStore& m_store;
    Logger& m_logger;
    AppSettings m_state;
};

}  // namespace corvel
