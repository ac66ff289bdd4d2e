#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

#include "state/app_settings.h"

namespace corvel {

class AppContext;
class SettingsController;

// The one save routine of the settings pages: every control hands the settings with its one field changed to
// the settings holder, which publishes them at once (the interface follows live) and then writes them. A failed
// write is logged by the holder and reported to the failure sink (the screen shows it), never lost silently.
class SettingsWriter {
public:
    // Receives the error text of a failed write.
    using FailureSink = std::function<void(const QString& errorText)>;

    SettingsWriter(AppContext& context, FailureSink onFailure);

    AppContext& context() const { return *m_context; }
    SettingsController& holder() const;
    const AppSettings& current() const;

    // Publishes next, writes it, and reports a failure. True when stored.
    QCoro::Task<bool> save(AppSettings next) const;
    // The current settings with the given fields replaced, saved.
    QCoro::Task<bool> change(AppSettings::Changes changes) const { return save(current().copyWith(changes)); }
    // change, without waiting for the write (the value is published before this returns).
    void start(AppSettings::Changes changes) const;

private:
    AppContext* m_context;
    FailureSink m_onFailure;
};

}  // namespace corvel
