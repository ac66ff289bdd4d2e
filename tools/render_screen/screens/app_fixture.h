#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/clock.h"
#include "core/json.h"
#include "core/logger.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_services.h"
#include "state/app_state.h"

namespace corvel {

class SqliteStore;
class SecretStore;
class PrinterBackend;

// An application context over a temporary support folder, for drawing screens: a real empty database, no
// server, two printers (one of them offline), and a shop's point of sale to put in the states drawn.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    AppContext& context() { return *m_context; }

    // A point of sale with employee login, cash control and four employees (one manager, one Arabic name).
    static std::shared_ptr<const PosBootstrap> boot();
    // The points of sale the server lists: open, waiting, closing, and one closed to workstations.
    static std::vector<Json> configs();
    // A state as the controller publishes it, online, signed in, with the point of sale loaded.
    static AppState signedIn();

private:
    QTemporaryDir m_dir;
    NullLogger m_logger;
    SystemClock m_clock;
    std::unique_ptr<PrinterBackend> m_printers;
    std::unique_ptr<PrinterService> m_printerService;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<SqliteStore> m_store;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<AppContext> m_context;
};

}  // namespace corvel
