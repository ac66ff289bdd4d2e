#include "ui/screens/settings/settings_writer.h"

#include <memory>

#include "core/spawn.h"
#include "state/app_context.h"
#include "state/app_services.h"
#include "state/settings_controller.h"

namespace corvel {

namespace {

QCoro::Task<bool> saveWith(SettingsController& holder, AppSettings next, SettingsWriter::FailureSink onFailure) {
    // The holder reports its failure through saveFailed; only this write's own failure goes to this sink. The
    // text is shared with the connection, not borrowed from this frame: a save that throws past the disconnect
    // leaves a connection that can still be called.
    const auto failure = std::make_shared<QString>();
    const auto connection =
        QObject::connect(&holder, &SettingsController::saveFailed, [failure](const QString& text) { *failure = text; });
    bool stored = false;
    try {
        stored = co_await holder.save(std::move(next));
    } catch (...) {
        QObject::disconnect(connection);
        throw;
    }
    QObject::disconnect(connection);
    if (!stored && onFailure) {
        onFailure(*failure);
    }
    co_return stored;
}

QCoro::Task<void> discardResult(QCoro::Task<bool> task) {
    co_await std::move(task);
}

}  // namespace

SettingsWriter::SettingsWriter(AppContext& context, FailureSink onFailure)
    : m_context(&context), m_onFailure(std::move(onFailure)) {}

SettingsController& SettingsWriter::holder() const {
    return m_context->settings();
}

const AppSettings& SettingsWriter::current() const {
    return holder().state();
}

QCoro::Task<bool> SettingsWriter::save(AppSettings next) const {
    return saveWith(holder(), std::move(next), m_onFailure);
}

void SettingsWriter::start(AppSettings::Changes changes) const {
    spawn(discardResult(change(changes)), QStringLiteral("Settings save"), m_context->services().logger());
}

}  // namespace corvel
