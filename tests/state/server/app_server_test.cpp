// The application controller through the real JSON-RPC and module clients against the fake Odoo server over TLS.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <iostream>

#include "data/orders/order_service.h"
#include "fake_odoo_fixture.h"
#include "support/app/controller_checks.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/server/card_sale.h"
#include "support/server/fake_server_app.h"

namespace corvel::test {
namespace {

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "DEBUG";
        case LogLevel::info:
            return "INFO";
        case LogLevel::warning:
            return "WARNING";
        case LogLevel::error:
            return "ERROR";
    }
    return "";
}

class AppAgainstServer : public ::testing::Test {
protected:
    void SetUp() override { odoo = startedFakeServer(); }

    AppController& controller() { return app.controller(); }
    const AppState& state() { return app.controller().state(); }
    int lines(const char* text) {
        return static_cast<int>(app.logger.texts(LogLevel::info).count(QString::fromLatin1(text)));
    }
    // Lets the work the controller started without waiting (a flush after the server came back) end.
    void settleStartedWork() {
        QDeadlineTimer deadline(20000);
        QCoreApplication::processEvents();  // the journal announces its changes from the event loop
        while (controller().runningTasks() > 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_EQ(controller().runningTasks(), 0);
    }
    void printLog(const char* title) {
        std::cout << "---- " << title << '\n';
        for (const CaptureLogger::Record& record : app.logger.records()) {
            if (record.level == LogLevel::debug) {
                continue;  // the application's log keeps none
            }
            std::cout << levelName(record.level) << ' ' << record.text.toStdString() << '\n';
        }
        app.logger.clear();
    }
    // One sale of two catalogue products paid by card, journaled while offline.
    SaleOutcome sellOffline() { return sellTwoProductsByCard(state(), app.services().orderService()); }
    // From an offline start at the cashier's sign-in: one sale journaled offline, then the server back and one beat.
    void sellOfflineThenBeatWithTheServerBack(SaleOutcome& sale) {
        ASSERT_EQ(state().phase(), AppPhase::cashier);
        ASSERT_FALSE(state().online());
        runTask(controller().checkSession());
        ASSERT_TRUE(state().canSell());
        sale = sellOffline();
        ASSERT_EQ(sale.state, SaleState::pendingOffline);
        settleStartedWork();

        odoo->start();
        odoo->clearLog();
        runTask(controller().beat());
    }

    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{fakeServerAppOptions()};
};

TEST_F(AppAgainstServer, StartOfflineBackAndLogout) {
    // A start with a remembered secret connects and selects the only point of sale offered to workstations.
    app.rememberConnection(QString::fromLatin1(odoo->baseUrl().toLatin1()), FakeOdoo::db, FakeOdoo::login,
                           FakeOdoo::password);
    runTask(controller().init());
    EXPECT_EQ(state().phase(), AppPhase::cashier) << "point of sale 1 asks for employee login";
    EXPECT_EQ(controller().configId(), 1);
    EXPECT_TRUE(state().online());
    EXPECT_EQ(state().configs().size(), 2u);
    EXPECT_GT(state().catalog()->length(), 0u);
    EXPECT_EQ(app.secrets.value(QStringLiteral("conn.config_id")), QStringLiteral("1"));
    EXPECT_EQ(odoo->requests("load_bootstrap").size(), 1u);
    EXPECT_EQ(lines("Connected to localhost db=corvel uid=2"), 1);
    printLog("start");

    // The session step of the next issue: this workstation joins the open session.
    runTask(controller().checkSession());
    ASSERT_TRUE(state().canSell());

    // The server goes away: two beats, one transition.
    odoo->kill();
    runTask(controller().beat());
    runTask(controller().beat());
    EXPECT_FALSE(state().online());
    EXPECT_EQ(lines("Server unreachable: offline mode"), 1);
    const SaleOutcome sale = sellOffline();
    ASSERT_EQ(sale.state, SaleState::pendingOffline);
    settleStartedWork();
    EXPECT_EQ(state().pendingCount(), 1) << "the journal's change is counted";
    printLog("server unreachable");

    // Back: one transition and exactly one flush, which sends the sale once.
    odoo->start();
    odoo->clearLog();
    runTask(controller().beat());
    runTask(controller().beat());
    settleStartedWork();
    EXPECT_TRUE(state().online());
    EXPECT_EQ(lines("Server reachable again"), 1);
    EXPECT_EQ(lines("1 pending sales synchronized"), 1);
    const FakeJson submitted = odoo->requests("submit_order");
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0]["args"][1]["uuid"], sale.order.uuid.toStdString());
    EXPECT_EQ(submitted[0]["args"][1]["offline"], true);
    EXPECT_EQ(state().pendingCount(), 0);
    EXPECT_EQ(odoo->requests("get_server_info").size(), 2u);
    printLog("server back");

    // Logout: the next start makes no server call.
    runTask(controller().logout());
    EXPECT_EQ(lines("Logged out"), 1);
    printLog("logout");
    odoo->clearLog();
    app.restart();
    runTask(app.controller().init());
    EXPECT_EQ(app.controller().state().phase(), AppPhase::connect);
    EXPECT_EQ(app.controller().state().database(), QStringLiteral("corvel"));
    EXPECT_TRUE(odoo->requestLog().empty());
    printLog("next start");
}

TEST_F(AppAgainstServer, ConnectionScreenOperations) {
    const QString url = odoo->baseUrl();
    const Json version = runTask(controller().testConnection(url));
    EXPECT_EQ(version.value("server_serie", ""), "18.0");
    EXPECT_EQ(runTask(controller().listDatabases(url)), QStringList{QStringLiteral("corvel")});
    try {
        runTask(controller().testConnection(QStringLiteral("http://localhost")));
        ADD_FAILURE() << "an address without https is refused";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("INVALID_URL"));
        EXPECT_EQ(e.details(), QStringLiteral("error.url_https_required"));
    }

    // A first login caches the point of sale and the offline login hash.
    runTask(
        controller().login(url, FakeOdoo::db, FakeOdoo::login, FakeOdoo::password, QStringLiteral("password"), false));
    ASSERT_EQ(state().phase(), AppPhase::cashier);
    runTask(controller().logout());
    EXPECT_TRUE(runTask(controller().hasOfflineData()));

    // Refused credentials never fall back, even with a cache.
    try {
        runTask(controller().login(url, FakeOdoo::db, FakeOdoo::login, QStringLiteral("wrong"),
                                   QStringLiteral("password"), false));
        ADD_FAILURE() << "refused credentials log in";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("BAD_CREDENTIALS"));
    }
    EXPECT_EQ(state().phase(), AppPhase::connect);

    // An unreachable server falls back to the offline login with the cached point of sale.
    odoo->kill();
    runTask(controller().login(url, FakeOdoo::db, QStringLiteral(" Admin "), FakeOdoo::password,
                               QStringLiteral("password"), false));
    EXPECT_EQ(state().phase(), AppPhase::cashier);
    EXPECT_FALSE(state().online());
    EXPECT_TRUE(app.logger.contains(LogLevel::info, QStringLiteral("Server unreachable at login (NETWORK)")));

    // Offline without a secret, the heartbeat only tells the user once that the server answers again.
    runTask(controller().enterOffline(1, QString()));
    EXPECT_FALSE(controller().hasCredentials());
    odoo->start();
    odoo->clearLog();
    runTask(controller().beat());
    EXPECT_EQ(state().notice(), QStringLiteral("notice.online_relogin"));
    controller().clearNotice();
    runTask(controller().beat());
    EXPECT_EQ(state().notice(), std::nullopt) << "once per run";
    EXPECT_FALSE(state().online());
    EXPECT_EQ(odoo->requests("common.version").size(), 2u);
    EXPECT_TRUE(odoo->requests("get_server_info").empty());
}

TEST_F(AppAgainstServer, WorkOfflineThenTheHeartbeatSignsInAgain) {
    const QString url = odoo->baseUrl();
    runTask(controller().setPosBinding(QStringLiteral(" caisse PRINCIPALE ")));
    runTask(
        controller().login(url, FakeOdoo::db, FakeOdoo::login, FakeOdoo::password, QStringLiteral("password"), true));
    ASSERT_EQ(controller().configId(), 1);
    EXPECT_EQ(state().configs().size(), 1u) << "only the bound point of sale is offered";

    // At the next start the server answers as no Odoo would: the connection screen shows the error, and the
    // cashier works offline with the remembered secret, without a module client until a beat signs in.
    app.restart();
    odoo->setFault({{"method", "common.version"}, {"kind", "status"}, {"status", 404}});
    runTask(controller().init());
    EXPECT_EQ(state().phase(), AppPhase::connect);
    ASSERT_TRUE(state().appError());
    EXPECT_EQ(state().appError()->code(), QStringLiteral("NOT_ODOO"));
    odoo->clearFaults();
    odoo->clearLog();
    runTask(controller().workOffline());
    EXPECT_EQ(state().phase(), AppPhase::cashier);
    EXPECT_FALSE(state().online());
    EXPECT_EQ(state().notice(), QStringLiteral("notice.offline_start"));
    EXPECT_EQ(controller().moduleClient(), nullptr);
    EXPECT_TRUE(odoo->requestLog().empty());

    runTask(controller().beat());
    EXPECT_TRUE(state().online());
    EXPECT_NE(controller().moduleClient(), nullptr);
    EXPECT_EQ(&*app.services().orderService().api(), &*controller().moduleClient());
    EXPECT_EQ(odoo->requests("common.authenticate").size(), 1u);
    EXPECT_EQ(lines("Server reachable again"), 1);
}

// The sale the server holds under that uuid, by how many submissions reached it.
int submissionsOf(FakeOdoo& odoo, const QString& uuid) {
    int count = 0;
    for (const auto& request : odoo.requests("submit_order")) {
        count += request["args"][1]["uuid"] == uuid.toStdString() ? 1 : 0;
    }
    return count;
}

// Offline, the login is checked without case; the server is not so lenient. The reconnection signs in with the
// login the server took at the last connection, so the sale made offline goes as soon as the server answers, with
// no logout.
TEST_F(AppAgainstServer, AnOfflineLoginInAnotherCaseSendsTheUnsentSalesWhenTheServerIsBack) {
    const QString url = odoo->baseUrl();
    runTask(
        controller().login(url, FakeOdoo::db, FakeOdoo::login, FakeOdoo::password, QStringLiteral("password"), false));
    ASSERT_EQ(state().phase(), AppPhase::cashier);
    runTask(controller().checkSession());
    runTask(controller().logout());

    odoo->kill();
    runTask(controller().login(url, FakeOdoo::db, QStringLiteral(" ADMIN "), FakeOdoo::password,
                               QStringLiteral("password"), false));
    EXPECT_EQ(state().login(), QString::fromLatin1(FakeOdoo::login));
    SaleOutcome sale;
    ASSERT_NO_FATAL_FAILURE(sellOfflineThenBeatWithTheServerBack(sale));
    settleStartedWork();
    EXPECT_TRUE(state().online());
    EXPECT_FALSE(state().error().has_value());
    EXPECT_EQ(odoo->requests("common.authenticate").front()["args"][1], FakeOdoo::login);
    EXPECT_EQ(submissionsOf(*odoo, sale.order.uuid), 1);
    EXPECT_EQ(state().pendingCount(), 0);
}

// The password was changed on the server while the till worked offline with the saved one: the refusal is told
// (the screens then ask the cashier), the heartbeat stops signing in, and the password the cashier gives signs in
// again and sends the sale, with no logout.
TEST_F(AppAgainstServer, RefusedSavedCredentialsAreToldAndTheCashiersPasswordSendsTheSales) {
    app.rememberConnection(odoo->baseUrl(), FakeOdoo::db, FakeOdoo::login, FakeOdoo::password);
    runTask(controller().init());
    ASSERT_EQ(state().phase(), AppPhase::cashier);
    runTask(controller().checkSession());

    odoo->kill();
    app.restart();
    app.secrets.set(QStringLiteral("conn.secret"), QStringLiteral("the old password"));
    runTask(controller().init());
    SaleOutcome sale;
    ASSERT_NO_FATAL_FAILURE(sellOfflineThenBeatWithTheServerBack(sale));
    EXPECT_FALSE(state().online());
    EXPECT_EQ(state().notice(), QString::fromLatin1(AppController::kCredentialsRefusedNotice));
    EXPECT_EQ(codeOf(state().error()), QStringLiteral("BAD_CREDENTIALS"));
    runTask(controller().beat());
    EXPECT_EQ(odoo->requests("common.authenticate").size(), 1u) << "no sign-in the server would count as an attack";

    try {
        runTask(controller().reconnect(QStringLiteral("still wrong")));
        ADD_FAILURE() << "a wrong password signs in";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("BAD_CREDENTIALS"));
    }
    EXPECT_FALSE(state().online());
    runTask(controller().reconnect(QString::fromLatin1(FakeOdoo::password)));
    settleStartedWork();
    EXPECT_TRUE(state().online());
    EXPECT_FALSE(state().error().has_value());
    EXPECT_EQ(submissionsOf(*odoo, sale.order.uuid), 1);
    EXPECT_EQ(state().pendingCount(), 0);
    EXPECT_EQ(app.secrets.value(QStringLiteral("conn.secret")), QString::fromLatin1(FakeOdoo::password))
        << "remembered as the cashier chose at the connection";
    runTask(controller().beat());
    EXPECT_TRUE(state().online());
}

TEST_F(AppAgainstServer, CashierLockAndClosing) {
    runTask(app.settings().update(AppSettings().copyWith({.sessionTimeoutMinutes = 5})));
    app.rememberConnection(odoo->baseUrl(), FakeOdoo::db, FakeOdoo::login, FakeOdoo::password);
    runTask(controller().init());
    ASSERT_EQ(state().phase(), AppPhase::cashier);
    const auto manager = std::find_if(state().boot()->employees().begin(), state().boot()->employees().end(),
                                      [](const EmployeeInfo& e) { return e.id() == 1; });
    ASSERT_NE(manager, state().boot()->employees().end());
    const EmployeeInfo cashier = *manager;  // PIN 1234 on the server

    // Online: the server accepts the PIN and this workstation joins the open session.
    EXPECT_FALSE(runTask(controller().employeeLogin(cashier, QStringLiteral("1234"))).has_value());
    EXPECT_EQ(state().phase(), AppPhase::pos);
    EXPECT_TRUE(state().canSell());
    EXPECT_EQ(odoo->requests("employee_login").size(), 1u);
    printLog("cashier online");

    // The server goes away; five idle minutes lock the till.
    odoo->kill();
    runTask(controller().beat());
    ASSERT_FALSE(state().online());
    app.clock.advanceMs(4 * 60000);
    controller().lockTick();
    EXPECT_EQ(state().phase(), AppPhase::pos);
    app.clock.advanceMs(60000);
    controller().lockTick();
    EXPECT_EQ(state().phase(), AppPhase::locked);

    // Offline, the PIN cache decides: the server (back, but not yet noticed) hears nothing.
    odoo->start();
    odoo->clearLog();
    const std::optional<PinRefusal> wrong = runTask(controller().employeeLogin(cashier, QStringLiteral("9999"), true));
    ASSERT_TRUE(wrong && std::holds_alternative<QString>(*wrong));
    EXPECT_EQ(std::get<QString>(*wrong), QStringLiteral("err.api.BAD_PIN"));
    EXPECT_EQ(state().phase(), AppPhase::locked);
    EXPECT_FALSE(runTask(controller().employeeLogin(cashier, QStringLiteral("1234"), true)).has_value());
    EXPECT_EQ(state().phase(), AppPhase::pos);
    EXPECT_TRUE(odoo->requestLog().empty());
    printLog("locked and unlocked offline");

    // Three sales made offline cannot be sent: closing is refused and no close reaches the server.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(sellOffline().state, SaleState::pendingOffline);
    }
    odoo->setFault({{"method", "submit_order"}, {"kind", "close"}});
    runTask(controller().beat());
    settleStartedWork();
    ASSERT_TRUE(state().online());
    try {
        runTask(controller().closeSession(0.0, QStringLiteral("Fin de journée"), {}));
        ADD_FAILURE() << "closed with unsent sales";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("PENDING_ORDERS"));
    }
    EXPECT_EQ(state().pendingCount(), 3);
    EXPECT_TRUE(odoo->requests("close_session").empty());
    EXPECT_EQ(state().phase(), AppPhase::pos);
    printLog("closing refused");
}

}  // namespace
}  // namespace corvel::test
