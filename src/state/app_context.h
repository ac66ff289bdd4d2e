#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/json.h"
#include "state/unimplemented_error.h"

namespace corvel {

class AppController;
class AppServices;
class CustomerDisplayLink;
class PosController;
class SettingsController;

// The application-wide holders, reached from every screen and controller: the services bundle and the settings
// holder given by the start-up (tests give fakes), and the application controller made at its first read.
// Reading a part that was not provided raises UnimplementedError "overridden in main".
class AppContext {
public:
    using SettingsFactory = std::function<std::unique_ptr<SettingsController>()>;
    // Queues and sends the entries; the sale controller waits for it in the background.
    using DeletedLinesSink = std::function<QCoro::Task<void>(std::vector<Json> entries)>;

    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // The services must outlive the context.
    void provideServices(AppServices& services);
    // Called once, at the first read of the settings.
    void provideSettings(SettingsFactory factory);
    // Where the sale controller hands its deleted-line entries; the application controller's queue when none is
    // given. Only before the first read of the sale controller.
    void provideDeletedLinesSink(DeletedLinesSink sink);

    AppServices& services() const;
    SettingsController& settings();
    AppController& appController();
    // Whether the application controller exists yet (it is made by the first read).
    bool hasAppController() const { return m_appController != nullptr; }
    // The sale controller, made at its first read; it follows the application controller.
    PosController& posController();
    bool hasPosController() const { return m_posController != nullptr; }
    // The customer display's link, owned by the interface's root for the whole run (none in tests and before the
    // root exists): the settings screen shows its status and restarts it.
    void provideDisplayLink(CustomerDisplayLink* link) { m_displayLink = link; }
    CustomerDisplayLink* displayLink() const { return m_displayLink; }

private:
    AppServices* m_services = nullptr;
    SettingsFactory m_settingsFactory;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<AppController> m_appController;
    DeletedLinesSink m_deletedLinesSink;
    CustomerDisplayLink* m_displayLink = nullptr;
    // Declared after the application controller, which it listens to: it goes first.
    std::unique_ptr<PosController> m_posController;
};

}  // namespace corvel
