// The application controller's server session, cashier PIN login and lock, against a scripted module client and
// a real database.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "core/pin_cache.h"
#include "data/orders/order_service.h"
#include "data/store/local_store.h"
#include "data/store/sqlite_store.h"
#include "state/pos_controller.h"
#include "support/app/controller_checks.h"
#include "support/app/test_app.h"
#include "support/run_task.h"

namespace corvel::test {
namespace {

// The refusal as text: the translation key, or "exception:" and the code.
QString refusalText(const std::optional<PinRefusal>& refusal) {
    // No refusal becomes an empty string, which lets the tables below write an accepted PIN as "".
    if (!refusal) {
        return QString();
    }
    // A refusal is either a translation key for the cashier or the exception itself. The prefix
    // keeps an exception from passing for a key.
    if (const QString* key = std::get_if<QString>(&*refusal)) {
        return *key;
    }
    return QStringLiteral("exception:") + std::get<AppException>(*refusal).code();
}

// Success gives an empty string. Otherwise the code is followed by a space and the details when
// there are any, as in "NETWORK offline".
template <typename T>
QString failureCode(QCoro::Task<T>&& task) {
    try {
        runTask(std::move(task));
        return QString();
    } catch (const AppException& e) {
        return e.code() + (e.details().isEmpty() ? QString() : QLatin1Char(' ') + e.details());
    }
}

// The shape in which the server gives a session; the name follows from the id, so session 8 is
// "POS/8" in the log.
Json sessionJson(int64_t id, const char* state) {
    return Json{{"id", id}, {"name", "POS/" + std::to_string(id)}, {"state", state}};
}

// The record as the till read it. hasPin may be out of date compared with the server, which one of
// the tests relies on.
EmployeeInfo employee(int64_t id, bool hasPin = true, const char* role = "cashier") {
    return EmployeeInfo(
        Json{{"id", id}, {"name", "Employé " + std::to_string(id)}, {"role", role}, {"has_pin", hasPin}});
}

// The helpers start a fresh application on a cached point of sale and switch the server on and
// off. Whether the cashier has to sign in first depends on the fixture passed to start().
class Session : public ::testing::Test {
protected:
    // Signed in on a cached point of sale; the session on the server is the one given.
    void start(TestApp& a, const PosFixture& fixture, const Json& serverSession) {
        // Cache, answers and remembered connection all have to be ready before init(), which uses
        // them without being given any argument.
        a.cachePointOfSale(fixture);
        a.module->answer("list_configs", Json::array({configJson(fixture.configId, fixture.name)}));
        a.module->answer("get_session_state", Json{{"session", serverSession}});
        a.module->answer("session_login", 4);
        a.module->answer("get_server_info", Json::object());
        a.rememberConnection();
        runTask(a.controller().init());
        settleStarted(a.controller());
    }
    void setReachable(TestApp& a, bool reachable) {
        // Whatever was scripted before is removed, so the heartbeat meets the new answer and not
        // one left over.
        a.module->clear("get_server_info");
        if (reachable) {
            a.module->answer("get_server_info", Json::object());
        } else {
            a.module->fail("get_server_info", unreachableError());
        }
        runTask(a.controller().beat());
        // A return online starts tasks such as sending what waited; the test goes on once they
        // have ended.
        settleStarted(a.controller());
        ASSERT_EQ(a.controller().state().online(), reachable);
    }
    // With employee login on, the application stops at the cashier phase instead of going on to
    // the session.
    PosFixture withEmployees() {
        PosFixture fixture;
        fixture.employeeLogin = true;
        return fixture;
    }
};

// The same cashier signs in twice, first judged by the server and then by what that first success
// left in the cache.
TEST_F(Session, CashierPinOnlineThenOffline) {
    TestApp a;
    start(a, withEmployees(), sessionJson(7, "opened"));
    AppController& c = a.controller();
    EXPECT_EQ(c.state().phase(), AppPhase::cashier) << "employee login comes first, even with an open session";
    // The session is not asked for until a cashier is known.
    EXPECT_EQ(a.module->count("get_session_state"), 0);

    // Online: the server decides; its refusals come back as keys.
    a.module->answer("employee_login", Json{{"ok", false}, {"code", "PIN_LOCKED"}})
        .answer("employee_login", Json{{"ok", false}})
        .answer("employee_login", Json{{"ok", true}});
    EXPECT_EQ(refusalText(runTask(c.employeeLogin(employee(2), QStringLiteral("1111")))),
              QStringLiteral("err.api.PIN_LOCKED"));
    EXPECT_EQ(refusalText(runTask(c.employeeLogin(employee(2), QStringLiteral("1111")))),
              QStringLiteral("err.api.BAD_PIN"));
    EXPECT_EQ(c.state().phase(), AppPhase::cashier);
    EXPECT_FALSE(a.folder.value(QStringLiteral("pin.1.2"))) << "nothing cached from a refusal";

    // Moves the clock on, so that the last activity checked below can be that of the login and not
    // of the start.
    a.clock.advanceMs(60000);
    EXPECT_EQ(runTask(c.employeeLogin(employee(2), QStringLiteral("4321"))), std::nullopt);
    EXPECT_EQ(c.state().phase(), AppPhase::pos);
    EXPECT_EQ(c.state().employee()->id(), 2);
    EXPECT_EQ(c.state().loginNumber(), 4);
    EXPECT_EQ(c.lastActivity(), a.clock.nowUtc());
    // The PIN goes to the server with the point of sale and the employee.
    EXPECT_EQ(a.module->callsOf("employee_login").back().args, Json::array({1, 2, "4321"}));
    EXPECT_TRUE(a.logger.contains(LogLevel::info, QStringLiteral("Cashier 2 logged in")));
    const std::optional<QString> cached = a.folder.value(QStringLiteral("pin.1.2"));
    ASSERT_TRUE(cached);
    // The cached text is not compared itself: PinCache::verify() tells whether the PIN fits it.
    EXPECT_TRUE(PinCache::verify(QStringLiteral("4321"), *cached));

    // Offline: the cache decides, with no server call.
    setReachable(a, false);
    // Leaves the sale to the next cashier: the employee is removed from the state, and a PIN is
    // needed again.
    runTask(c.switchCashier());
    EXPECT_EQ(c.state().phase(), AppPhase::cashier);
    EXPECT_FALSE(c.state().employee());
    a.module->clearCalls();
    struct Case {
        const char* name;
        int64_t employeeId;
        const char* pin;
        const char* refusal;
    };
    // The accepted PIN comes last, because it leaves the cashier phase the other cases need.
    // Employee 3 has the right digits but no cache entry, so the refusal names that and not a
    // wrong PIN.
    for (const Case& k :
         {Case{"another PIN", 2, "4322", "err.api.BAD_PIN"},
          Case{"never logged in here", 3, "4321", "err.offline_pin_unknown"}, Case{"the cached PIN", 2, "4321", ""}}) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(refusalText(runTask(c.employeeLogin(employee(k.employeeId), QString::fromLatin1(k.pin)))),
                  QString::fromLatin1(k.refusal));
    }
    EXPECT_TRUE(a.module->calls().empty());
    EXPECT_EQ(c.state().phase(), AppPhase::pos) << "the cached open session and login number";
    EXPECT_EQ(c.state().employee()->id(), 2);
}

// The cache follows the PIN the server accepted, not what the employee record says. A record read
// before a PIN was given must not let that employee in later without it.
TEST_F(Session, WhatThePinCacheHolds) {
    struct Case {
        const char* name;
        bool hasPin;          // what the employee record says
        const char* pin;      // accepted online
        const char* offline;  // typed offline later
        const char* refusal;
    };
    // In the first case the server accepted an empty PIN, so offline even "9999" passes. In the
    // second it accepted "1234", so typing nothing is refused although the record still says there
    // is no PIN.
    for (const Case& k : {Case{"no PIN", false, "", "9999", ""},
                          Case{"PIN given since the record was read", false, "1234", "", "err.api.BAD_PIN"},
                          Case{"PIN given since the record was read, typed", false, "1234", "1234", ""},
                          Case{"a PIN", true, "1234", "1234", ""}}) {
        SCOPED_TRACE(k.name);
        TestApp a;
        start(a, withEmployees(), sessionJson(7, "opened"));
        a.module->answer("employee_login", Json{{"ok", true}});
        ASSERT_EQ(runTask(a.controller().employeeLogin(employee(5, k.hasPin), QString::fromLatin1(k.pin))),
                  std::nullopt);
        // The marker "nopin" is stored exactly when the accepted PIN was empty; *k.pin is the
        // first character, zero for an empty string.
        EXPECT_EQ(a.folder.value(QStringLiteral("pin.1.5")) == QStringLiteral("nopin"), !*k.pin);
        setReachable(a, false);
        EXPECT_EQ(refusalText(
                      runTask(a.controller().verifyEmployeePin(employee(5, k.hasPin), QString::fromLatin1(k.offline)))),
                  QString::fromLatin1(k.refusal));
    }
}

TEST_F(Session, ADamagedCachedPinIsToldAsDamaged) {
    TestApp a;
    start(a, withEmployees(), sessionJson(7, "opened"));
    setReachable(a, false);
    // Damaged base64, no salt$key shape, an empty key: each told as damaged, never as a wrong PIN.
    for (const char* damaged : {"%%%$###", "garbage", "AAECAwQFBgcICQoLDA0ODw==$"}) {
        // Each damaged value replaces the one before under the same key, in the same application.
        SCOPED_TRACE(damaged);
        // Without clearing the log, the warning of the previous round would satisfy the check of
        // this one.
        a.logger.clear();
        a.folder.setValue(QStringLiteral("pin.1.2"), QString::fromLatin1(damaged));
        EXPECT_EQ(refusalText(runTask(a.controller().employeeLogin(employee(2), QStringLiteral("1234")))),
                  QStringLiteral("err.offline_pin_unreadable"));
        EXPECT_TRUE(a.logger.contains(LogLevel::warning, QStringLiteral("Cached PIN of employee 2 unreadable")));
        // A cache that cannot be read lets nobody in.
        EXPECT_EQ(a.controller().state().phase(), AppPhase::cashier);
    }
}

// A server that answers with a failure and one that cannot be reached are treated differently: the
// first is handed back to the caller, the second lets the cache decide.
TEST_F(Session, ServerFailuresDuringAPinCheck) {
    TestApp a;
    start(a, withEmployees(), sessionJson(7, "opened"));
    // Puts a valid PIN in the cache by hand, since no login has succeeded here to leave one.
    a.folder.setValue(QStringLiteral("pin.1.2"), PinCache::hash(QStringLiteral("1234")));
    // A refusal that is no answer on the PIN is handed back as it is.
    a.module->fail("employee_login", AppException::module(QStringLiteral("FORBIDDEN")));
    EXPECT_EQ(refusalText(runTask(a.controller().employeeLogin(employee(2), QStringLiteral("1234")))),
              QStringLiteral("exception:CORVEL:FORBIDDEN"));
    // The server did answer, so the refusal does not count as a lost connection, and the cached
    // PIN is not tried although it would fit.
    EXPECT_TRUE(a.controller().state().online());
    // An unreachable server: offline, and the cache decides.
    a.module->clear("employee_login");
    a.module->fail("employee_login", unreachableError());
    EXPECT_EQ(runTask(a.controller().employeeLogin(employee(2), QStringLiteral("1234"))), std::nullopt);
    EXPECT_FALSE(a.controller().state().online());
    EXPECT_EQ(a.controller().state().employee()->id(), 2);
    // The PIN is accepted from the cache, but no session check was ever made online, so no login
    // number is stored and the sale cannot start.
    EXPECT_EQ(a.controller().state().phase(), AppPhase::session) << "this workstation never joined the session";
}

// A manager's PIN is verified in the middle of a cashier's sale. The cashier, the phase and the
// time of the last activity must come out unchanged, whether the PIN is right or wrong.
TEST_F(Session, ManagerValidationChangesNothing) {
    TestApp a;
    start(a, withEmployees(), sessionJson(7, "opened"));
    a.module->answer("employee_login", Json{{"ok", true}});
    ASSERT_EQ(runTask(a.controller().employeeLogin(employee(2), QStringLiteral("1111"))), std::nullopt);
    const QDateTime activity = a.controller().lastActivity();
    // Five seconds pass, so that an activity time touched by the verification would differ from
    // the one noted above.
    a.clock.advanceMs(5000);
    // The acceptance scripted for the cashier is taken away, or the manager's wrong PIN would be
    // accepted by it.
    a.module->clear("employee_login");
    a.module->answer("employee_login", Json{{"ok", false}, {"code", "BAD_PIN"}})
        .answer("employee_login", Json{{"ok", true}});
    EXPECT_EQ(refusalText(runTask(a.controller().verifyEmployeePin(employee(1, true, "manager"), QStringLiteral("0")))),
              QStringLiteral("err.api.BAD_PIN"));
    EXPECT_EQ(runTask(a.controller().verifyEmployeePin(employee(1, true, "manager"), QStringLiteral("9876"))),
              std::nullopt);
    EXPECT_EQ(a.controller().state().employee()->id(), 2);
    EXPECT_EQ(a.controller().state().phase(), AppPhase::pos);
    EXPECT_EQ(a.controller().lastActivity(), activity);
    EXPECT_TRUE(a.folder.value(QStringLiteral("pin.1.1"))) << "an accepted PIN is cached";
}

// Locks after a time without activity, then opens the screen in its two ways: an employee's PIN
// and the secret of the connection.
TEST_F(Session, LockAndUnlock) {
    TestAppOptions options;
    options.settings = AppSettings().copyWith({.sessionTimeoutMinutes = 5});
    TestApp a(options);
    start(a, withEmployees(), sessionJson(7, "opened"));
    AppController& c = a.controller();
    a.module->answer("employee_login", Json{{"ok", true}});
    ASSERT_EQ(runTask(c.employeeLogin(employee(2), QStringLiteral("1111"))), std::nullopt);
    // Exactly the timeout of five minutes: reaching it is enough to lock.
    a.clock.advanceMs(5 * 60000);
    c.lockTick();
    ASSERT_EQ(c.state().phase(), AppPhase::locked);

    // The lock screen: another cashier's PIN unlocks and makes them the cashier, without a session check.
    a.module->clearCalls();
    // The last argument says that the PIN comes from the lock screen.
    ASSERT_EQ(runTask(c.employeeLogin(employee(4), QStringLiteral("2222"), true)), std::nullopt);
    EXPECT_EQ(c.state().phase(), AppPhase::pos);
    EXPECT_EQ(c.state().employee()->id(), 4);
    // One call only: unlocking does not ask for the session again.
    EXPECT_EQ(a.module->methods(), std::vector<std::string>{"employee_login"});

    // The connection's secret unlocks too.
    struct Case {
        const char* text;
        bool unlocks;
    };
    // The whole secret is needed, in the right case: a beginning of it, a longer text or a capital
    // letter leaves the screen locked. The accepted one comes last.
    for (const Case& k :
         {Case{"", false}, Case{"admi", false}, Case{"admin!", false}, Case{"Admin", false}, Case{"admin", true}}) {
        SCOPED_TRACE(k.text);
        c.lock();
        // Makes the moment of unlocking differ from the login, so that the activity time shows it
        // was renewed.
        a.clock.advanceMs(1000);
        EXPECT_EQ(c.unlockWithSecret(QString::fromLatin1(k.text)), k.unlocks);
        EXPECT_EQ(c.state().phase(), k.unlocks ? AppPhase::pos : AppPhase::locked);
        if (k.unlocks) {
            EXPECT_EQ(c.lastActivity(), a.clock.nowUtc());
        }
    }
    runTask(c.logout());
    // After logout there is no secret to compare with, and typing nothing must not count as a
    // match.
    EXPECT_FALSE(c.unlockWithSecret(QString()));
    EXPECT_FALSE(c.unlockWithSecret(QStringLiteral("admin"))) << "no credentials any more";
}

// Without the server, selling goes on only if the cached session is open and a login number for it
// is stored. Either one missing leads to the session screen with a notice.
TEST_F(Session, SessionCheckFallsBackToTheCache) {
    struct Case {
        const char* name;
        Json cachedSession;
        const char* loginNumber;
        AppPhase phase;
        const char* notice;
    };
    for (const Case& k :
         {Case{"open with a login number", sessionJson(7, "opened"), "3", AppPhase::pos, nullptr},
          Case{"open without a login number", sessionJson(7, "opened"), nullptr, AppPhase::session,
               "notice.offline_no_session"},
          Case{"closing", sessionJson(7, "closing_control"), "3", AppPhase::session, "notice.offline_no_session"},
          Case{"none", nullptr, nullptr, AppPhase::session, "notice.offline_no_session"}}) {
        SCOPED_TRACE(k.name);
        TestApp a;
        PosFixture fixture;
        fixture.session = k.cachedSession;
        a.cachePointOfSale(fixture);
        // A null login number leaves the key out of the store, as on a workstation that never
        // joined the session.
        if (k.loginNumber) {
            a.folder.setValue(QStringLiteral("login_number.7"), QString::fromLatin1(k.loginNumber));
        }
        // The point of sale is remembered too, so an offline start can open it without a list to
        // choose from.
        a.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, 1);
        // The connection itself fails, so everything checked below comes from the local data.
        a.module->fail("connect", unreachableError());
        runTask(a.controller().init());
        const AppState& s = a.controller().state();
        EXPECT_EQ(s.phase(), k.phase);
        if (k.notice) {
            EXPECT_EQ(s.notice(), QString::fromLatin1(k.notice));
        } else {
            // The stored number is used as it is; the server had no part in it.
            EXPECT_EQ(s.loginNumber(), 3);
        }
    }

    // A refusal of the check stays on the session screen with the error; an unreachable server uses the cache.
    TestApp a;
    // Started online this time: the check made by init() succeeds and leaves the login number the
    // last part falls back to.
    start(a, {}, sessionJson(7, "opened"));
    a.module->clear("get_session_state");
    a.module->fail("get_session_state", AppException(QStringLiteral("ACCESS_DENIED")));
    // Nothing is raised here, unlike the refusals of other actions: the error is read from the
    // state.
    runTask(a.controller().checkSession());
    EXPECT_EQ(a.controller().state().phase(), AppPhase::session);
    EXPECT_TRUE(a.controller().state().error().has_value());
    a.module->clear("get_session_state");
    a.module->fail("get_session_state", unreachableError());
    runTask(a.controller().checkSession());
    // The cached session and the login number left by the online start are enough to sell.
    EXPECT_EQ(a.controller().state().phase(), AppPhase::pos);
    EXPECT_FALSE(a.controller().state().online());
}

// Offline, a login number saved for the session that cannot be read, or is lost, is taken from the journal: the sales
// this workstation numbered in the session carry it, and numbering goes on after them. The damage is told. Without
// such a trace the till cannot sell, and says why rather than that it never joined the session.
TEST_F(Session, ADamagedLoginNumberIsTakenFromTheJournal) {
    struct Case {
        const char* name;
        const char* stored;  // none: no value
        bool journaled;
        AppPhase phase;
        const char* notice;
    };
    for (const Case& k :
         {Case{"unreadable", "abc", true, AppPhase::pos, nullptr}, Case{"zero", "0", true, AppPhase::pos, nullptr},
          Case{"lost", nullptr, true, AppPhase::pos, nullptr},
          Case{"unreadable, nothing journaled", "abc", false, AppPhase::session, "notice.offline_login_unreadable"}}) {
        SCOPED_TRACE(k.name);
        TestApp a;
        // The cached point of sale holds session 7 open, so the login number is the only thing
        // missing or damaged.
        a.cachePointOfSale();
        if (k.stored) {
            a.folder.setValue(QStringLiteral("login_number.7"), QString::fromLatin1(k.stored));
        }
        // A sale already sent counts as well: what matters is that it was numbered on this
        // workstation in session 7, under login number 2 and sequence number 5.
        if (k.journaled) {
            PendingOrder sale;
            sale.uuid = QStringLiteral("u-1");
            sale.configId = 1;
            sale.sessionId = 7;
            sale.createdAt = a.clock.nowUtc();
            sale.payload = Json{{"uuid", "u-1"}, {"login_number", 2}, {"sequence_number", 5}};
            sale.status = QStringLiteral("synced");
            sale.reference = QStringLiteral("Order 00007-002-0005");
            a.folder.store().saveOrder(sale).waitForFinished();
        }
        a.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, 1);
        a.module->fail("connect", unreachableError());
        runTask(a.controller().init());
        settleStarted(a.controller());
        const AppState& s = a.controller().state();
        EXPECT_EQ(s.phase(), k.phase);
        if (k.notice) {
            EXPECT_EQ(s.notice(), QString::fromLatin1(k.notice));
            // The notice speaks to the cashier, the log names the reason. The checks after this
            // belong to the cases where the number was found again.
            EXPECT_TRUE(a.logger.contains(LogLevel::warning, QStringLiteral("the journal holds none")));
            continue;
        }
        EXPECT_EQ(s.loginNumber(), 2);
        // The repair is not silent: one entry of the kind loginNumber stands in the state, next to
        // the warning in the log.
        ASSERT_EQ(s.setAside().size(), 1u);
        EXPECT_EQ(s.setAside().front().kind, SetAsideRow::Kind::loginNumber);
        EXPECT_TRUE(a.logger.contains(LogLevel::warning, QStringLiteral("login_number.7")));
        // The journal's highest sequence number in this session is 5, so the next is 6. Starting
        // again at 1 could give two sales the same reference.
        EXPECT_EQ(runTask(a.services().orderService().reserveSequence(7, 2)), 6) << "after the journal's numbers";
    }
}

// Opening is first refused, then accepted, then tried offline. After the success both the state
// and the cache have to know the new session.
TEST_F(Session, OpeningASession) {
    TestApp a;
    PosFixture fixture;
    fixture.session = nullptr;
    start(a, fixture, nullptr);
    AppController& c = a.controller();
    ASSERT_EQ(c.state().phase(), AppPhase::session);

    a.module->fail("open_session", AppException::module(QStringLiteral("SESSION_EXISTS")));
    EXPECT_EQ(failureCode(c.openSession(QStringLiteral("Fond"), 200)), QStringLiteral("CORVEL:SESSION_EXISTS"));
    // The refusal is raised to the caller and also shown in the state, and busy is released so
    // that opening can be tried again.
    EXPECT_FALSE(c.state().busy());
    EXPECT_TRUE(c.state().error().has_value());

    a.module->clear("open_session");
    a.module->answer("open_session", sessionJson(8, "opened"));
    a.module->clear("get_session_state");
    // The state of the session is read again after the opening, so the server has to report
    // session 8 as open by then.
    a.module->answer("get_session_state", Json{{"session", sessionJson(8, "opened")}});
    runTask(c.openSession(QStringLiteral("Fond"), 200));
    EXPECT_TRUE(c.state().canSell());
    // The error of the first attempt must not stay on screen after a success.
    EXPECT_FALSE(c.state().error().has_value());
    EXPECT_EQ(a.module->callsOf("open_session").back().args, Json::array({1, false, "Fond", 200.0}));
    EXPECT_TRUE(a.logger.contains(LogLevel::info, QStringLiteral("Session POS/8 opened")));
    // Stored under the id of the new session, so a number belonging to an earlier session is not
    // taken for it.
    EXPECT_EQ(a.folder.value(QStringLiteral("login_number.8")), QStringLiteral("4"));
    const std::optional<Json> cached = LocalStore(a.folder.store()).getJson(QStringLiteral("boot.1")).result();
    EXPECT_EQ(cached->at("session").at("id"), 8) << "the next offline start knows the session";

    // Offline: refused before any change.
    setReachable(a, false);
    a.module->clearCalls();
    // Four different actions, each refused with the same code and details; the empty list of calls
    // below shows that none of them tried the server.
    for (const QString& code : {failureCode(c.openSession(QString(), 0)), failureCode(c.closingData()),
                                failureCode(c.cashMove(QStringLiteral("in"), QStringLiteral("Monnaie"), 50)),
                                failureCode(c.closeSession(0.0, QString(), {}))}) {
        EXPECT_EQ(code, QStringLiteral("NETWORK offline"));
    }
    EXPECT_TRUE(a.module->calls().empty());
}

// A session may not be closed over sales that have not been sent. The test goes from a refusal by
// the till, through one by the server, to a close that succeeds.
TEST_F(Session, ClosingASession) {
    TestApp a;
    start(a, {}, sessionJson(7, "opened"));
    AppController& c = a.controller();
    // Offline first, so the three sales stay in the journal instead of being sent as they are
    // written.
    setReachable(a, false);
    for (int i = 0; i < 3; ++i) {
        PendingOrder order;
        order.uuid = QStringLiteral("sale-%1").arg(i);
        order.payload = Json{{"uuid", order.uuid.toStdString()}};
        order.configId = 1;
        order.sessionId = 7;
        order.createdAt = a.clock.nowUtc();
        a.folder.store().saveOrder(order).waitForFinished();
    }
    // Back online, the sales still fail to go: closing is refused and the server is never asked to close.
    a.module->fail("submit_order", unreachableError());
    a.module->answer("log_deleted_lines", Json::array());
    setReachable(a, true);
    EXPECT_EQ(failureCode(c.closeSession(100.0, QStringLiteral("RAS"), {})), QStringLiteral("PENDING_ORDERS"));
    EXPECT_EQ(c.state().pendingCount(), 3);
    EXPECT_EQ(a.module->count("close_session"), 0);

    // Sent: the close goes through, its answer comes back whole.
    a.module->clear("submit_order");
    // Every sale gets the same acceptance; the answer is not tied to one of them.
    a.module->answer("submit_order", Json{{"status", "created"}, {"order", {{"id", 1}}}});
    // The failed sending concerned an unreachable server, so a heartbeat confirms the connection
    // before the close is tried again.
    setReachable(a, true);
    // The first answer is a refusal by the server and the second an acceptance, used by the two
    // closings in that order.
    a.module->answer("close_session", Json{{"successful", false}, {"message", "Écart de caisse"}})
        .answer("close_session", Json{{"successful", true}});
    const ServerAct refused = runTask(c.closeSession(100.0, QStringLiteral("RAS"), {{QStringLiteral("3"), 1.5}}));
    // A refusal in the answer is not raised: it comes back as notDone with the server's record, so
    // its message can be shown.
    EXPECT_EQ(refused.state, ServerAct::State::notDone);
    ASSERT_TRUE(refused.record);
    EXPECT_EQ(refused.record->at("message"), "Écart de caisse");
    EXPECT_EQ(c.state().phase(), AppPhase::pos);
    // The differences are sent keyed by the id given as text, here 1.5 for "3", beside the counted
    // cash and the note.
    EXPECT_EQ(a.module->callsOf("close_session").back().args, Json::array({1, 7, {{"3", 1.5}}, 100.0, false, "RAS"}));

    // No cash amount is given this time, which does not prevent the close.
    const ServerAct closed = runTask(c.closeSession(std::nullopt, QString(), {}));
    EXPECT_EQ(closed.state, ServerAct::State::done);
    EXPECT_EQ(c.state().phase(), AppPhase::session);
    // Session and login number go together: a number kept after the close would belong to a
    // session that is over.
    EXPECT_FALSE(c.state().session());
    EXPECT_FALSE(c.state().loginNumber());
    EXPECT_TRUE(a.logger.contains(LogLevel::info, QStringLiteral("Session closed")));
    const std::optional<Json> cached = LocalStore(a.folder.store()).getJson(QStringLiteral("boot.1")).result();
    EXPECT_EQ(cached->at("session"), false) << "an offline start must not sell into the closed session";
}

// The report comes from the server when it can be reached. Otherwise the till computes one from
// its own journal, which it can do just for the session it knows.
TEST_F(Session, SessionReports) {
    TestApp a;
    start(a, {}, sessionJson(7, "opened"));
    AppController& c = a.controller();
    a.module->answer("session_report", Json{{"name", "POS/7"}, {"total", 120}});
    // With no id given, the session is the current one, 7 in the arguments below.
    EXPECT_EQ(runTask(c.sessionReport(true)).at("total"), 120);
    EXPECT_EQ(a.module->callsOf("session_report").back().args, Json::array({1, 7, true}));
    // Another session can be asked for by its id, which takes the place of 7 in the call.
    runTask(c.sessionReport(false, 5));
    EXPECT_EQ(a.module->callsOf("session_report").back().args, Json::array({1, 5, false}));

    // Unreachable: the journal's own report of the known session; another session cannot be reported.
    a.module->clear("session_report");
    a.module->fail("session_report", unreachableError());
    // The call that loses the server still returns a report, and the state turns offline on the
    // way. The journal is empty here, so it covers 0 orders.
    const Json local = runTask(c.sessionReport(false));
    EXPECT_FALSE(c.state().online());
    EXPECT_TRUE(local.is_object());
    EXPECT_TRUE(
        a.logger.contains(LogLevel::info, QStringLiteral("Offline session report computed from 0 local orders")));
    EXPECT_EQ(failureCode(c.sessionReport(false, 5)), QStringLiteral("NETWORK offline"));

    // A second application without any session: what is missing is the session itself, so the code
    // is NO_SESSION and not NETWORK.
    TestApp none;
    PosFixture fixture;
    fixture.session = nullptr;
    start(none, fixture, nullptr);
    EXPECT_EQ(failureCode(none.controller().sessionReport(false)), QStringLiteral("NO_SESSION"));
}

// A cash movement is sent in the name of the cashier signed in, so the test needs an employee
// before it moves money.
TEST_F(Session, CashMovesGoToTheServer) {
    TestApp a;
    start(a, withEmployees(), sessionJson(7, "opened"));
    a.module->answer("employee_login", Json{{"ok", true}});
    // The scripted server accepts the empty PIN; this login is there for employee 2 alone.
    ASSERT_EQ(runTask(a.controller().employeeLogin(employee(2), QString())), std::nullopt);
    a.module->answer("cash_in_out", Json{{"id", 31}});
    const CashMoveOutcome moved =
        runTask(a.controller().cashMove(QStringLiteral("out"), QStringLiteral("Fournisseur"), 40));
    ASSERT_EQ(moved.act.state, ServerAct::State::done);
    EXPECT_EQ(moved.act.record->at("id"), 31);
    // The uuid is made for each movement and cannot be written into the expected list. It is
    // compared with the one returned, then removed, so the remaining arguments can be checked
    // exactly.
    Json sent = a.module->callsOf("cash_in_out").back().args;
    EXPECT_EQ(sent.at(6), moved.uuid.toStdString()) << "sent under its own uuid";
    sent.erase(6);
    EXPECT_EQ(sent, Json::array({1, 7, "out", 40.0, "Fournisseur", 2}));
    a.module->answer("get_closing_data", Json{{"cash_expected", 240}});
    EXPECT_EQ(runTask(a.controller().closingData()).at("cash_expected"), 240);
}

}  // namespace
}  // namespace corvel::test

namespace corvel::test {
namespace {

// A card payment of the sale on screen was sent to the terminal and its outcome is unknown: closing the session
// asks the terminal first. Open or unanswered, the close is refused and the server is never asked to close (the
// approval would be booked in the next session); ended without money, it is let go and the close goes on.
TEST_F(Session, ACardPaymentOfUnknownOutcomeIsSettledBeforeTheSessionCloses) {
    TestApp a;
    start(a, {}, sessionJson(7, "opened"));
    AppController& c = a.controller();
    PosController& pos = a.context().posController();
    // A payment of 10 by a method tied to a terminal. With its reference and the sent flag set
    // below, it stands for money that may have been taken without the till knowing.
    PaymentLine card(
        PaymentMethodInfo(Json::parse(R"({"id": 2, "name": "Carte", "type": "bank", "terminal": "corvel"})")), 10);
    card.terminalRef = QStringLiteral("00007-001-0002");
    card.terminalSent = true;
    // Puts the payment into the current cart, where the closing finds it.
    pos.keepTerminalPayment(card);
    a.module->answer("log_deleted_lines", Json::array());
    a.module->answer("close_session", Json{{"successful", true}});

    // The terminal does answer, but the payment is still open, so nothing is settled.
    a.module->answer("terminal_payment_status", Json{{"done", false}, {"status", "pending"}});
    EXPECT_EQ(failureCode(c.closeSession(0.0, QString(), {})), QStringLiteral("CARD_PAYMENT_UNSETTLED"));
    a.module->clear("terminal_payment_status");
    // No answer at all counts the same as an open payment: not knowing is reason enough to refuse.
    a.module->fail("terminal_payment_status", unreachableError());
    EXPECT_EQ(failureCode(c.closeSession(0.0, QString(), {})), QStringLiteral("CARD_PAYMENT_UNSETTLED"));
    EXPECT_EQ(a.module->count("close_session"), 0);
    // After two refused closings the payment is still kept, so the next attempt can ask about it
    // again.
    ASSERT_EQ(pos.state().cart().terminalPayments.size(), 1u);
    ASSERT_FALSE(a.module->callsOf("terminal_payment_status").empty()) << "the terminal is asked first";
    // The terminal is asked with the point of sale, the id of the payment method and the
    // reference, which together identify the payment.
    EXPECT_EQ(a.module->callsOf("terminal_payment_status").back().args, Json::array({1, 2, "00007-001-0002"}));

    a.module->clear("terminal_payment_status");
    // Done and cancelled together mean that it ended without money being taken, the one outcome
    // here that frees the close.
    a.module->answer("terminal_payment_status", Json{{"done", true}, {"cancelled", true}, {"status", "cancelled"}});
    // The previous question met an unreachable server; closing needs the workstation online again.
    setReachable(a, true);
    const ServerAct closed = runTask(c.closeSession(0.0, QString(), {}));
    EXPECT_EQ(closed.state, ServerAct::State::done);
    // The ended payment has left the cart, so it cannot hold up a later close.
    EXPECT_TRUE(pos.state().cart().terminalPayments.empty());
}

}  // namespace
}  // namespace corvel::test
