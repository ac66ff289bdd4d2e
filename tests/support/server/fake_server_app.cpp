/*
 * Builds a running server and the options of an application that trusts it, then joins the two:
 * the server is started first, the application connects to its address, and only then can an
 * employee sign in. Connecting and signing in run on an event loop to their end before they
 * return.
 */
#include "support/server/fake_server_app.h"

#include <algorithm>

#include "data/rpc/rpc_client_options.h"
#include "state/app_controller.h"
#include "support/capture_logger.h"
#include "support/run_task.h"

namespace corvel::test {

std::unique_ptr<FakeOdoo> startedFakeServer(int products) {
    FakeOdooOptions options;
    options.size = products;
    auto odoo = std::make_unique<FakeOdoo>(options);
    odoo->start();
    return odoo;
}

TestAppOptions fakeServerAppOptions(AppSettings settings, PrinterService* printer) {
    CaptureLogger caLog;
    RpcClientOptions rpc;
    rpc.extraCaCertificates = RpcClientOptions::loadCaFile(FakeOdoo::caFile(), caLog);
    TestAppOptions options;
    options.realServer = rpc;
    options.settings = std::move(settings);
    options.printerService = printer;
    return options;
}

void connectToFakeServer(TestApp& app, const FakeOdoo& odoo) {
    // The sale's controller exists before the start, as in the window, so it sees the point of sale open.
    app.context().posController();
    app.rememberConnection(odoo.baseUrl(), FakeOdoo::db, FakeOdoo::login, FakeOdoo::password);
    runTask(app.controller().init());
}

bool signInEmployee(TestApp& app, int64_t employeeId, const QString& pin) {
    const AppState::BootPtr boot = app.controller().state().boot();
    if (!boot) {
        return false;
    }
    const auto& employees = boot->employees();
    const auto employee =
        std::find_if(employees.begin(), employees.end(), [&](const auto& e) { return e.id() == employeeId; });
    // An empty optional from employeeLogin means success and a value means refusal. An unknown id
    // stops at the first test, so the end iterator is not dereferenced.
    return employee != employees.end() && !runTask(app.controller().employeeLogin(*employee, pin)).has_value();
}

}  // namespace corvel::test
