/*
 * Keeps one settings record in memory and mirrors it to the store as JSON text. A change goes
 * through update, which swaps the record, signals listeners and then writes; save wraps update and
 * turns an exception into a log entry, a signal and false.
 */
#include "state/settings_controller.h"

#include <qcoro/qcorofuture.h>

#include "core/app_exception.h"
#include "core/json_text.h"
#include "data/store/sqlite_store.h"

namespace corvel {

SettingsController::SettingsController(SqliteStore& store, AppSettings initial, Logger& logger)
    : m_store(store), m_logger(logger), m_state(std::move(initial)) {}

QCoro::Task<AppSettings> SettingsController::load(SqliteStore& store) {
    const std::optional<QString> text = co_await store.getValue(QString::fromLatin1(storeKey));
    if (!text) {
        co_return AppSettings();
    }
    const std::string bytes = text->toStdString();
    const std::optional<Json> value = JsonText::parse(bytes);
    // Text that parses but is not an object, such as [1], gives the defaults just as broken JSON
    // does.
    if (!value || !value->is_object()) {
        co_return AppSettings();
    }
    try {
        co_return AppSettings::fromJson(*value);
    } catch (const std::exception&) {
        co_return AppSettings();
    }
}

QCoro::Task<void> SettingsController::update(AppSettings next) {
    // The swap comes before the signal, so a listener that reads state() already sees the new
    // record.
    const AppSettings previous = std::exchange(m_state, std::move(next));
    emit stateChanged(previous, m_state);
    // Posted before the first wait, so writes reach the database in the order of the updates.
    auto write = m_store.setValue(QString::fromLatin1(storeKey), QString::fromStdString(m_state.toJson().dump()));
    co_await write;
}

QCoro::Task<bool> SettingsController::save(AppSettings next) {
    try {
        co_await update(std::move(next));
        co_return true;
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        m_logger.warning(QStringLiteral("Settings not saved: ") + text);
        emit saveFailed(text);
        co_return false;
    }
}

QMetaObject::Connection SettingsController::listen(QObject* context, Listener listener, bool callNow) {
    if (callNow) {
        // Runs before the connection exists, so a change made inside this call does not reach the
        // listener through the signal.
        listener(nullptr, m_state);
    }
    return connect(this, &SettingsController::stateChanged, context,
                   [listener](const AppSettings& previous, const AppSettings& next) { listener(&previous, next); });
}

}  // namespace corvel
