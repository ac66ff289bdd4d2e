#include "ui/screens/settings/settings_writer.h"

#include "core/spawn.h"
#include "state/app_context.h"
#include "state/app_services.h"
#include "state/settings_controller.h"

namespace corvel {

namespace {

QCoro::Task<bool> saveWith(SettingsController& holder, AppSettings next, SettingsWriter::FailureSink onFailure) {
    // The holder reports its failure through saveFailed; only this write's own failure goes to this sink.
    QString failure;
    const auto connection =
        QObject::connect(&holder, &SettingsController::saveFailed, [&failure](const QString& text) { failure = text; });
    const bool stored = co_await holder.save(std::move(next));
    QObject::disconnect(connection);
    if (!stored && onFailure) {
        onFailure(failure);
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
