#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "data/rpc/rpc_client_options.h"
#include "printing/fake_printer_backend.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_settings.h"
#include "state/settings_controller.h"
#include "support/app/memory_secret_store.h"
#include "support/app/pos_fixtures.h"
#include "support/app/recording_sound_output.h"
#include "support/app/scripted_module.h"
#include "support/app/support_folder.h"
#include "support/capture_logger.h"
#include "support/qt_printers.h"

namespace corvel::test {

struct TestAppOptions {
    // The first state of the settings holder.
    AppSettings settings;
    // Set: sign in through the real module client with these client options (the fake server's CA); otherwise
    // the scripted module answers.
    std::optional<RpcClientOptions> realServer;
    // Set: the services print through this queue (a real printer backend) instead of the scripted printers. The
    // test app closes it as it goes, like its own.
    PrinterService* printerService = nullptr;
};

// The application context as a test needs it: a manual clock, a capturing logger, a temporary support folder with
// a real database, an in-memory secret store, a print queue over scripted printers and a scripted module client,
// all wired into AppServices and an
// AppContext. The allowed server domain is "localhost". Every state the application controller publishes is
// recorded.
//
//   TestApp app;
//   app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
//   app.rememberConnection();
//   runTask(app.controller().init());
//   EXPECT_EQ(app.controller().state().phase(), AppPhase::cashier);
class TestApp {
public:
    static constexpr const char* url = "https://localhost";
    static constexpr const char* db = "corvel";
    static constexpr const char* user = "admin";
    static constexpr const char* secret = "admin";

    explicit TestApp(TestAppOptions options = {});
    ~TestApp();

    AppServices& services() { return *m_services; }
    AppContext& context() { return *m_context; }
    AppController& controller();
    SettingsController& settings() { return m_context->settings(); }

    // A saved connection as a remembered login leaves it.
    void rememberConnection(const QString& address = url, const QString& database = db, const QString& login = user,
                            const QString& password = secret, std::optional<int64_t> configId = std::nullopt);
    // A point of sale cached by an earlier synchronisation.
    void cachePointOfSale(const PosFixture& fixture = {});
    // A new process on the same folder, database and secret store: the context and services are made again.
    void restart();

    // The phases of the recorded states, without repeats.
    std::vector<AppPhase> phases() const;
    // The online flag of each recorded change of it.
    std::vector<bool> onlineChanges() const;

    ManualClock clock;
    CaptureLogger logger;
    SupportFolder folder{&clock};
    MemorySecretStore secrets;
    // The printers the services print on: scripted, every job recorded.
    FakePrinterBackend printerBackend;
    PrinterService printer{printerBackend, logger, clock};
    std::shared_ptr<ScriptedModule> module = std::make_shared<ScriptedModule>();
    // The scan sounds played.
    RecordingSoundOutput sound;
    std::vector<AppState> states;

    // Disposes of the application controller and lets the work it started end, so nothing runs on after the
    // objects it uses are gone.
    void settle();

private:
    void build();

    TestAppOptions m_options;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<AppContext> m_context;
};

}  // namespace corvel::test
