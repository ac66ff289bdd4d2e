/*
 * Wires an application context for a test and drives its start, restart and end. Building,
 * restarting and destroying each dispose of the current controller and turn the event loop for its
 * tasks before the context goes. The folder, secrets, clock and module belong to the test app
 * itself, so what a test put there is still present after a restart. States are recorded through a
 * listener, and phases() and onlineChanges() condense that record.
 */
#include "support/app/test_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtGlobal>

namespace corvel::test {

namespace {

// The address policy reads its domain once per run: set before any test of a binary using the kit makes one.
const bool allowedDomainIsLocalhost = [] {
    qputenv("CORVEL_ALLOWED_DOMAIN", "localhost");
    return true;
}();

}  // namespace

TestApp::TestApp(TestAppOptions options) : m_options(std::move(options)) {
    Q_UNUSED(allowedDomainIsLocalhost);
    build();
}

TestApp::~TestApp() {
    settle();
    // A print still waiting ends now, while the context and services it resumes into exist: the queue goes after
    // them (or belongs to the test), and a later test's event loop must not wake it.
    PrinterService& queue = m_options.printerService ? *m_options.printerService : printer;
    queue.close();
    m_context.reset();
    m_services.reset();
}

void TestApp::settle() {
    // On the first build() there is no context yet; without a controller there is nothing to
    // dispose of, and asking for it would make one.
    if (!m_context || !m_context->hasAppController()) {
        return;
    }
    AppController& controller = m_context->appController();
    controller.dispose();
    // After ten seconds the wait is given up and the caller goes on, even with tasks still
    // running.
    QDeadlineTimer deadline(10000);
    while (controller.runningTasks() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void TestApp::build() {
    settle();
    m_context.reset();
    AppServicesOptions serviceOptions;
    serviceOptions.clock = &clock;
    serviceOptions.sound = &sound;
    if (m_options.realServer) {
        serviceOptions.rpc = *m_options.realServer;
    } else {
        serviceOptions.connectModule = module->connector();
    }
    PrinterService& queue = m_options.printerService ? *m_options.printerService : printer;
    m_services =
        std::make_unique<AppServices>(folder.path(), logger, queue, secrets, folder.store(), std::move(serviceOptions));
    m_context = std::make_unique<AppContext>();
    m_context->provideServices(*m_services);
    const AppSettings initial = m_options.settings;
    m_context->provideSettings(
        [this, initial] { return std::make_unique<SettingsController>(folder.store(), initial, logger); });
}

AppController& TestApp::controller() {
    // Read before appController(), which makes the controller, so that each one gets a single
    // listener, also after a restart. Tests should reach the controller through here first: one
    // already made gets none.
    const bool first = !m_context->hasAppController();
    AppController& controller = m_context->appController();
    if (first) {
        controller.listen(&controller, [this](const AppState*, const AppState& next) { states.push_back(next); });
    }
    return controller;
}

void TestApp::rememberConnection(const QString& address, const QString& database, const QString& login,
                                 const QString& password, std::optional<int64_t> configId) {
    secrets.set(QString::fromLatin1(AppController::keyUrl), address);
    secrets.set(QString::fromLatin1(AppController::keyDb), database);
    secrets.set(QString::fromLatin1(AppController::keyLogin), login);
    secrets.set(QString::fromLatin1(AppController::keyAuthMethod), QStringLiteral("password"));
    secrets.set(QString::fromLatin1(AppController::keyRememberSecret), QStringLiteral("1"));
    secrets.set(QString::fromLatin1(AppController::keySecret), password);
    // Without an id the key is not written, and one saved earlier stays.
    if (configId) {
        secrets.set(QString::fromLatin1(AppController::keyConfigId), QString::number(*configId));
    }
}

void TestApp::cachePointOfSale(const PosFixture& fixture) {
    // One hour before the manual clock's time, whatever the real time is.
    folder.cachePointOfSale(bootstrapJson(fixture), clock.nowUtc().addSecs(-3600));
}

void TestApp::restart() {
    states.clear();
    build();
}

std::vector<AppPhase> TestApp::phases() const {
    std::vector<AppPhase> seen;
    for (const AppState& state : states) {
        // Compared with the last kept phase only: A, A, B, A gives A, B, A.
        if (seen.empty() || seen.back() != state.phase()) {
            seen.push_back(state.phase());
        }
    }
    return seen;
}

std::vector<bool> TestApp::onlineChanges() const {
    std::vector<bool> changes;
    // Counting starts from offline, so false, true, true, false gives true, false.
    bool last = false;
    for (const AppState& state : states) {
        if (state.online() != last) {
            changes.push_back(state.online());
            last = state.online();
        }
    }
    return changes;
}

}  // namespace corvel::test
