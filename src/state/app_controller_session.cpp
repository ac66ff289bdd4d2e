// The application controller's server session, cashier login and lock.

#include <qcoro/qcorofuture.h>

#include "core/app_exception.h"
#include "core/json_read.h"
#include "core/pin_cache.h"
#include "data/orders/local_session_report.h"
#include "data/rpc/server_answer.h"
#include "data/store/local_store.h"
#include "data/store/restore_carry_over.h"
#include "data/store/sqlite_store.h"
#include "data/sync/sync_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_controller_support.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"

namespace corvel {

using namespace app_controller_support;

namespace {

constexpr int kAllOrders = 100000;
// Stored in place of a PIN hash once the server has accepted an empty PIN. serverPinCheck() writes
// it, and _offlinePinCheck() must compare with it before PinCache::verify(), since it is no hash.
const char* const kNoPin = "nopin";

}  // namespace

// ---- after the choice: cashier or session -----------------------------------------------------------------

QCoro::Task<void> AppController::_afterConfig() {
    if (!m_state.boot()) {
        throw noPointOfSale();
    }
    // Stopping here loses nothing: employeeLogin() calls checkSession() itself once a cashier is
    // accepted, so the start goes on from there.
    if (m_state.boot()->config().hrEnabled() && !m_state.employee()) {
        publish({.phase = AppPhase::cashier});
        co_return;
    }
    co_await checkSession();
}

// Chooses between the selling screen and the session screen. Online, the server's answer decides.
// A retryable failure switches to offline and falls through to the second half, which works from
// the session in the state and the login number in the store.
QCoro::Task<void> AppController::checkSession() {
    const int64_t cfg = requireConfigId();
    if (m_state.online() && m_api) {
        // The local copy keeps the API object alive across the awaits, even if m_api is replaced
        // meanwhile.
        const std::shared_ptr<CorvelApi> api = m_api;
        // C++ allows no co_await inside a catch handler, so the exception is kept and sorted out
        // after it, where the offline half can await the store.
        std::exception_ptr failure;
        try {
            const Json answer = co_await api->getSessionState(cfg);
            const std::optional<SessionInfo> session =
                ServerAnswer::sessionState(answer, QStringLiteral("get_session_state"));
            // Published before the login is asked for: if sessionLogin() then fails on the
            // connection, the offline half already sees the server's current session.
            publish({.session = session});
            if (session && session->isOpen()) {
                const int64_t number = co_await api->sessionLogin(cfg, session->id());
                // Stored under the session's own key before selling starts, so that a later
                // offline check finds it and never takes it for another session's number.
                co_await storeValue(_loginKey(session->id()), QString::number(number));
                // A login number fresh from the server starts a range no restored file can hold numbers of.
                co_await m_services.store().removeValue(QString::fromLatin1(RestoreCarryOver::kUnvouchedKey));
                co_await _cacheSession(*session);
                publish({.phase = AppPhase::pos, .loginNumber = number});
            } else {
                // The login number is cleared along with the open session, as it counts for that
                // session alone.
                publish({.phase = AppPhase::session, .loginNumber = std::nullopt});
            }
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        const std::optional<AppException> appError = asAppException(failure);
        if (!appError) {
            std::rethrow_exception(failure);
        }
        // A failure that is not retryable is an answer, not a lost connection: it is shown on the
        // session screen, and the offline half must not override it by letting the cashier sell.
        if (!appError->retryable()) {
            publish({.phase = AppPhase::session, .error = failure});
            co_return;
        }
        _setOnline(false);
    }
    // Read afresh from the state, because the online half may have published a newer session
    // before it failed.
    const std::optional<SessionInfo> session = m_state.session();
    std::optional<int64_t> number;
    bool unreadable = false;
    bool unvouched = false;
    if (session && session->isOpen()) {
        const std::optional<QString> restored =
            co_await m_services.store().getValue(QString::fromLatin1(RestoreCarryOver::kUnvouchedKey));
        // The key's presence is what counts, not its value. It blocks offline selling until
        // checkSession() or renewLoginNumber() gets a login number from the server and removes it.
        unvouched = restored.has_value();
    }
    if (unvouched) {
        // A restore left numbers given under the stored login number that this file cannot see.
        m_services.logger().warning(
            QStringLiteral("Offline selling refused: the receipt numbers given before the "
                           "restore are not all known"));
        publish({.phase = AppPhase::session, .notice = noticeKey("notice.offline_restore_unvouched")});
        co_return;
    }
    if (session && session->isOpen()) {
        const std::optional<QString> stored = co_await m_services.store().getValue(_loginKey(session->id()));
        if (stored) {
            // A stored "0" gives the number 0, which is below 1 and so marked unreadable. Text
            // that yields no number at all is marked the same way.
            number = wholeNumber(*stored);
            // The server numbers a session's logins from 1.
            unreadable = !number || *number < 1;
        }
        // This also covers a key that is missing altogether: stored is then empty, and the journal
        // is the last place to look. Whatever it returns replaces a number that was out of range.
        if (!number || unreadable) {
            number = co_await loginNumberOfJournal(cfg, session->id(), stored);
        }
    }
    bool othersOnly = false;
    if (session && session->isOpen() && !number) {
        // The file holds another workstation's numbers for the session (a restored backup), none of its own.
        const std::set<int64_t> others = co_await m_services.store().loginsOfOthers(session->id());
        othersOnly = !others.empty();
    }
    // The order of these branches matters. A number recovered from the journal wins even though
    // unreadable is still true, and the notice about other workstations comes before the one about
    // a damaged value.
    if (session && session->isOpen() && number) {
        publish({.phase = AppPhase::pos, .loginNumber = *number});
    } else if (othersOnly) {
        m_services.logger().warning(QStringLiteral("Offline selling refused: this workstation has no login number of "
                                                   "its own in session ") +
                                    QString::number(session->id()));
        publish({.phase = AppPhase::session, .notice = noticeKey("notice.offline_login_others")});
    } else if (unreadable) {
        publish({.phase = AppPhase::session, .notice = noticeKey("notice.offline_login_unreadable")});
    } else {
        publish({.phase = AppPhase::session, .notice = noticeKey("notice.offline_no_session")});
    }
}

// Gets a new login number for the session that is already open, without changing the phase. False
// means nothing was gained: offline, no open session, or the server gave the same number again.
// Failures of the request or the store go to the caller.
QCoro::Task<bool> AppController::renewLoginNumber() {
    const std::optional<SessionInfo> session = m_state.session();
    if (!m_state.online() || !m_api || !session || !session->isOpen()) {
        co_return false;
    }
    const std::shared_ptr<CorvelApi> api = m_api;
    const int64_t cfg = requireConfigId();
    // Taken before the publish below replaces it, as the result compares old with new: 4 before
    // and 5 now gives true, 5 and 5 gives false. With no number before, any number counts as new.
    const std::optional<int64_t> before = m_state.loginNumber();
    const int64_t number = co_await api->sessionLogin(cfg, session->id());
    co_await storeValue(_loginKey(session->id()), QString::number(number));
    co_await m_services.store().removeValue(QString::fromLatin1(RestoreCarryOver::kUnvouchedKey));
    m_services.logger().info(QStringLiteral("Receipt numbers of login %1 used up: the server gave login %2")
                                 .arg(before.value_or(0))
                                 .arg(number));
    publish({.loginNumber = number});
    co_return number != before;
}

QCoro::Task<std::optional<int64_t>> AppController::loginNumberOfJournal(int64_t configId, int64_t sessionId,
                                                                        std::optional<QString> stored) {
    // The sales this workstation numbered in the session carry the login number it was given: selling on under
    // it, after its highest number, gives no receipt number twice. Without such a trace the number is unknown,
    // and one made up here could be another workstation's.
    const std::optional<int64_t> journaled = co_await m_services.store().journaledLoginNumber(sessionId);
    // Neither a stored value nor a journaled one is the plain case of a session this workstation
    // has not sold in, so it is not worth a warning.
    if (!stored && !journaled) {
        co_return std::nullopt;
    }
    // The damaged value is quoted for the log and the set-aside entry, cut to 40 characters so
    // that a long one cannot flood them.
    const QString found = stored ? QStringLiteral("'") + stored->left(40) + QStringLiteral("' is no login number")
                                 : QStringLiteral("missing");
    if (!journaled) {
        m_services.logger().warning(QStringLiteral("Login number of session ") + QString::number(sessionId) +
                                    QStringLiteral(" ") + found + QStringLiteral(", and the journal holds none"));
        co_return std::nullopt;
    }
    // The replacement is put on record with its key and reason before the user is told, so a
    // number taken from the journal does not go unnoticed.
    m_services.store().setAside().add(
        {SetAsideRow::Kind::loginNumber, configId, _loginKey(sessionId), QString(),
         found + QStringLiteral("; the journal's ") + QString::number(*journaled) + QStringLiteral(" is used")});
    tellSetAside(configId);
    co_return journaled;
}

QCoro::Task<void> AppController::_cacheSession(SessionInfo session) {
    co_await cacheSessionEntry(session.data());
}

// Rewrites the stored boot data with only its "session" member replaced, so that the next offline
// start finds the current session. Without boot data in the state there is nothing to rewrite, and
// the call does nothing.
QCoro::Task<void> AppController::cacheSessionEntry(Json entry) {
    const AppState::BootPtr boot = m_state.boot();
    if (!boot) {
        co_return;
    }
    // A copy: the boot data shared through the state stays as it was, and the change goes to the
    // store alone.
    Json raw = boot->raw();
    raw["session"] = std::move(entry);
    co_await LocalStore(m_services.store()).setJson(SyncService::bootKey(boot->config().id()), raw);
}

// ---- the server's session ---------------------------------------------------------------------------------

QCoro::Task<void> AppController::openSession(QString notes, double openingCash) {
    // The requirements are checked before busy is published, so a throw from them cannot leave the
    // screen busy.
    const std::shared_ptr<CorvelApi> api = _requireOnline();
    const int64_t cfg = requireConfigId();
    publish({.busy = true, .error = std::nullopt});
    std::exception_ptr failure;
    try {
        const std::optional<int64_t> employee = employeeId();
        const Json answer = co_await api->openSession(cfg, employee, std::move(notes), openingCash);
        const SessionInfo session = ServerAnswer::session(answer, QStringLiteral("open_session"));
        // Busy ends here, but the work does not: checkSession() then asks the server again,
        // fetches the login number and moves to selling. If it throws, the failure still ends in
        // failBusyOperation().
        publish({.busy = false, .session = session});
        m_services.logger().info(QStringLiteral("Session ") + session.name() + QStringLiteral(" opened"));
        co_await checkSession();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    failBusyOperation(failure);
}

QCoro::Task<Json> AppController::closingData() {
    const std::shared_ptr<CorvelApi> api = _requireOnline();
    const int64_t cfg = requireConfigId();
    const int64_t sessionId = requireSessionId();
    Json answer;
    try {
        answer = co_await api->getClosingData(cfg, sessionId);
    } catch (const AppException& e) {
        // Only the connection state is handled here. The exception itself goes on to the caller,
        // whichever kind it is.
        if (e.retryable()) {
            _setOnline(false);
        }
        throw;
    }
    co_return answer;
}

QCoro::Task<QList<PendingOrder>> AppController::refusedSalesOfSession() {
    const int64_t cfg = requireConfigId();
    const int64_t sessionId = requireSessionId();
    std::vector<QString> refused{QString::fromLatin1(PendingOrder::kConflict)};
    QList<PendingOrder> rows =
        co_await m_services.store().listOrders(cfg, std::move(refused), kAllOrders, SqliteStore::OrderAge::oldestFirst);
    // The query selects by point of sale and status, so the session is filtered afterwards. With
    // refused sales of sessions 7 and 8 and session 8 current, those of 8 remain, still oldest
    // first.
    rows.removeIf([&](const PendingOrder& order) { return order.sessionId != sessionId; });
    co_return rows;
}

// Closes the session in a fixed order: settle card payments, send waiting orders, make sure none
// is left, then ask the server. The result is done, notDone or maybe. The state and the cached
// session change only when it is done.
QCoro::Task<ServerAct> AppController::closeSession(std::optional<double> countedCash, QString notes,
                                                   CorvelApi::BankDifferences bankDifferences) {
    const std::shared_ptr<CorvelApi> api = _requireOnline();
    const int64_t cfg = requireConfigId();
    // Fixed before the first await, so every later step speaks of the same session even if the
    // state changes meanwhile.
    const int64_t sessionId = requireSessionId();
    // A card payment of the sale on screen whose outcome is unknown would be booked in the next session, if at all.
    if (m_context.hasPosController()) {
        co_await m_context.posController().settleKeptCardPayments();
    }
    co_await flushOrders();
    // Counted after the flush, so this means orders that could not be sent. It throws before the
    // close request goes out, so the session stays open for them.
    if (m_state.pendingCount() > 0) {
        throw AppException(ErrorCode::pendingOrders);
    }
    const QString method = QStringLiteral("close_session");
    // After the request one of the two is set. An answer that cannot be understood sets failure as
    // well, and the failure branch below then decides, since the close may have happened all the
    // same.
    std::optional<Json> answer;
    std::optional<AppException> failure;
    try {
        const std::optional<int64_t> employee = employeeId();
        answer = co_await api->closeSession(cfg, sessionId, std::move(bankDifferences), countedCash, employee,
                                            std::move(notes));
    } catch (const AppException& e) {
        failure = e;
    }
    ServerAct act;
    if (answer) {
        try {
            // The server answered plainly that the session is not closed. The caller gets the
            // whole answer to show, and nothing is published.
            if (!ServerAnswer::sessionClosed(*answer, method, sessionId)) {
                co_return ServerAct::notDone(std::nullopt, *answer);
            }
            // A "session" object in the answer becomes the current session. Any other value there,
            // or none, means there is no session now.
            const Json* closed = JsonRead::member(*answer, "session");
            act = ServerAct::done(closed && closed->is_object() ? std::optional<Json>(*closed) : std::nullopt);
        } catch (const AppException& e) {
            failure = e;
        }
    }
    if (failure) {
        // A refusal in the module's words is the server's: nothing was closed, but "already closed" is closed.
        if (ServerAct::provesNothingDone(*failure) && failure->apiCode() != QStringLiteral("SESSION_CLOSED")) {
            co_return ServerAct::notDone(failure);
        }
        m_services.logger().warning(QStringLiteral("Session close may have been made: ") + failure->code() +
                                    QLatin1Char(' ') + failure->details());
        // The server's session state says which, by the session's own id.
        act = co_await closedOnServer(api, cfg, sessionId, failure);
        if (act.state == ServerAct::State::maybe) {
            // Asked at the next beat: the dialog that closed says "maybe" first.
            sessionDoubted(false);
            co_return act;
        }
        if (act.state == ServerAct::State::notDone) {
            co_return act;
        }
    }
    std::optional<SessionInfo> next;
    // Only a close that is done gets this far. The record comes either from the close answer or
    // from closedOnServer(), which can also hand back this session in its closed state.
    if (act.record && act.record->is_object()) {
        next = SessionInfo(*act.record);
    }
    m_services.logger().info(QStringLiteral("Session closed"));
    publish({.phase = AppPhase::session, .session = next, .loginNumber = std::nullopt});
    // Without a new session the cache must not keep the closed one as open: an offline start would sell
    // into it.
    Json entry = next ? next->data() : Json(false);
    co_await cacheSessionEntry(std::move(entry));
    co_return act;
}

// Settles a doubtful close by asking for the current session. Say 12 was to be closed: no session
// or session 13 means done, 12 still open after a timeout means maybe, and 12 still open after a
// failure that is not retryable means notDone.
QCoro::Task<ServerAct> AppController::closedOnServer(std::shared_ptr<CorvelApi> api, int64_t cfg, int64_t sessionId,
                                                     std::optional<AppException> failure) {
    std::optional<SessionInfo> current;
    try {
        const Json answer = co_await api->getSessionState(cfg);
        current = ServerAnswer::sessionState(answer, QStringLiteral("get_session_state"));
    } catch (const AppException& e) {
        m_services.logger().warning(QStringLiteral("Session ") + QString::number(sessionId) +
                                    QStringLiteral(": its state could not be asked: ") + e.code());
        if (e.retryable()) {
            _setOnline(false);
        }
        // The failure of the close itself is preferred over that of this question, as it tells the
        // caller more about what went wrong first.
        co_return ServerAct::maybe(failure ? failure : std::optional<AppException>(e));
    }
    // The point of sale's session is none, or another one: this one is closed.
    if (!current) {
        co_return ServerAct::done(std::nullopt);
    }
    if (current->id() != sessionId || current->state() == QLatin1String("closed")) {
        co_return ServerAct::done(current->data());
    }
    // Being closed, or still open while a close cut short or timed out may be running there yet.
    if (current->state() == QLatin1String("closing_control") || (failure && failure->retryable())) {
        co_return ServerAct::maybe(failure);
    }
    m_services.logger().warning(QStringLiteral("Session ") + QString::number(sessionId) +
                                QStringLiteral(" still open on the server: not closed"));
    co_return ServerAct::notDone(failure);
}

QCoro::Task<Json> AppController::sessionReport(bool details, std::optional<int64_t> sessionId) {
    const std::optional<SessionInfo> known = m_state.session();
    // An id passed by the caller wins over the current session's.
    const std::optional<int64_t> id =
        sessionId ? sessionId : (known ? std::optional<int64_t>(known->id()) : std::nullopt);
    if (!id) {
        throw AppException(ErrorCode::noSession);
    }
    const std::shared_ptr<CorvelApi> api = m_api;
    const std::optional<int64_t> cfg = configId();
    if (api && cfg && m_state.online()) {
        std::exception_ptr failure;
        try {
            Json report = co_await api->sessionReport(*cfg, *id, details);
            co_return report;
        } catch (...) {
            failure = std::current_exception();
        }
        // Only an unreachable server leads to the local report. Any other failure goes to the
        // caller, so a refusal is not hidden behind figures computed here.
        if (!isUnreachable(failure)) {
            std::rethrow_exception(failure);
        }
        _setOnline(false);
    }
    const AppState::BootPtr boot = m_state.boot();
    // The local report is built from the boot data and the session in the state, so it can be made
    // for the current session alone. Another id is answered with a network error.
    if (!cfg || !boot || !known || known->id() != *id) {
        throw AppException(ErrorCode::network, QStringLiteral("offline"), true);
    }
    // Left empty to set no limit on the status, unlike refusedSalesOfSession(), which names one.
    std::vector<QString> everyStatus;
    const QList<PendingOrder> orders = co_await m_services.store().listOrders(*cfg, std::move(everyStatus), kAllOrders);
    m_services.logger().info(QStringLiteral("Offline session report computed from ") + QString::number(orders.size()) +
                             QStringLiteral(" local orders"));
    Json report =
        buildLocalSessionReport(*boot, details, orders, *known, m_state.cashierName(), m_services.clock().nowUtc());
    co_return report;
}

QCoro::Task<CashMoveOutcome> AppController::cashMove(QString type, QString reason, double amount) {
    const std::shared_ptr<CorvelApi> api = _requireOnline();
    CashMoveRequest request;
    request.configId = requireConfigId();
    // The request takes the session and cashier from the state before the await, so a later change
    // cannot alter a move already under way. A missing session throws before anything is sent.
    request.sessionId = requireSessionId();
    request.type = std::move(type);
    request.amount = amount;
    request.reason = std::move(reason);
    request.employeeId = employeeId();
    CashMoveOutcome outcome = co_await m_services.cashMoveService().move(api, std::move(request));
    co_return outcome;
}

QCoro::Task<std::optional<CashMoveOutcome>> AppController::settleCashMove() {
    const std::shared_ptr<CorvelApi> api = _requireOnline();
    // Unlike cashMove(), this asks for no session id, so it also works when no session is current.
    const int64_t cfg = requireConfigId();
    std::optional<CashMoveOutcome> outcome = co_await m_services.cashMoveService().settle(api, cfg);
    co_return outcome;
}

// ---- cashier ----------------------------------------------------------------------------------------------

QCoro::Task<std::optional<PinRefusal>> AppController::employeeLogin(EmployeeInfo employee, QString pin,
                                                                    bool unlockOnly) {
    const int64_t cfg = requireConfigId();
    std::optional<PinRefusal> refusal;
    // An empty refusal alone is ambiguous: the server accepted the PIN, or it was not reached.
    // This flag tells them apart, and the offline check runs only in the second case.
    bool asked = false;
    if (m_state.online() && m_api) {
        const ServerPinAnswer answer = co_await serverPinCheck(cfg, employee, pin);
        asked = answer.reached;
        refusal = answer.refusal;
    }
    if (!asked) {
        const std::optional<QString> offline = co_await _offlinePinCheck(employee, pin);
        if (offline) {
            refusal = PinRefusal(*offline);
        }
    }
    // A refused login returns before anything is published, so the employee, the phase and the
    // time of last activity stay as they were.
    if (refusal) {
        co_return refusal;
    }
    m_services.logger().info(QStringLiteral("Cashier ") + QString::number(employee.id()) +
                             QStringLiteral(" logged in"));
    publish({.employee = employee});
    // Set before the selling phase can begin. Otherwise lockTick() could count the idle time spent
    // at the login and lock at once.
    m_lastActivity = m_services.clock().nowUtc();
    // Unlocking goes straight back to selling with the session and login number already in the
    // state. A full login has to determine both through checkSession().
    if (unlockOnly) {
        publish({.phase = AppPhase::pos});
    } else {
        co_await checkSession();
    }
    co_return std::nullopt;
}

// Checks a PIN as employeeLogin() does, but logs nobody in: the employee, the phase and the time
// of last activity stay untouched. An empty result means accepted.
QCoro::Task<std::optional<PinRefusal>> AppController::verifyEmployeePin(EmployeeInfo employee, QString pin) {
    const int64_t cfg = requireConfigId();
    if (m_state.online() && m_api) {
        const ServerPinAnswer answer = co_await serverPinCheck(cfg, employee, pin);
        if (answer.reached) {
            std::optional<PinRefusal> refusal = answer.refusal;
            co_return refusal;
        }
    }
    const std::optional<QString> offline = co_await _offlinePinCheck(employee, pin);
    std::optional<PinRefusal> refusal;
    if (offline) {
        refusal = PinRefusal(*offline);
    }
    co_return refusal;
}

// Has three outcomes: not reached, which tells the caller to check offline; reached with a
// refusal; and reached without one, which is acceptance and also stores what the offline check
// needs.
QCoro::Task<AppController::ServerPinAnswer> AppController::serverPinCheck(int64_t configId, EmployeeInfo employee,
                                                                          QString pin) {
    const std::shared_ptr<CorvelApi> api = m_api;
    ServerPinAnswer result;
    Json answer;
    std::exception_ptr failure;
    try {
        answer = co_await api->employeeLogin(configId, employee.id(), pin);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<AppException> appError = asAppException(failure);
        if (!appError) {
            std::rethrow_exception(failure);
        }
        if (appError->retryable()) {
            _setOnline(false);
            co_return result;
        }
        result.reached = true;
        result.refusal = PinRefusal(*appError);
        co_return result;
    }
    result.reached = true;
    // Only the JSON value true counts as acceptance. A missing "ok", the number 1 or the text
    // "true" is a refusal.
    if (!answer.is_object() || answer.value("ok", Json()) != true) {
        const Json code = answer.is_object() ? answer.value("code", Json()) : Json();
        const QString name = code.is_string() && !code.get<std::string>().empty()
                                 ? QString::fromStdString(code.get<std::string>())
                                 : QStringLiteral("BAD_PIN");
        // The code becomes a message key: "LOCKED" gives "err.api.LOCKED", while a code that is
        // missing, empty or not text gives "err.api.BAD_PIN".
        result.refusal = PinRefusal(QStringLiteral("err.api.") + name);
        co_return result;
    }
    // Only an empty PIN the server accepted may open offline without one: "has_pin" can be out of date.
    const QString cached = pin.isEmpty() ? QString::fromLatin1(kNoPin) : PinCache::hash(pin);
    co_await storeValue(_pinKey(employee.id()), cached);
    co_return result;
}

// Returns the message key of the refusal, or nothing when the PIN is accepted.
QCoro::Task<std::optional<QString>> AppController::_offlinePinCheck(EmployeeInfo employee, QString pin) {
    const std::optional<QString> stored = co_await m_services.store().getValue(_pinKey(employee.id()));
    std::optional<QString> refusal;
    // Without an entry the server has not yet accepted this employee's PIN here, so there is
    // nothing to compare with. This gets its own message, as retyping would not help.
    if (!stored) {
        refusal = QStringLiteral("err.offline_pin_unknown");
        co_return refusal;
    }
    if (*stored == QLatin1String(kNoPin)) {
        co_return refusal;
    }
    bool accepted = false;
    try {
        accepted = PinCache::verify(pin, *stored);
    } catch (const std::exception& e) {
        // Refused, but not as a wrong PIN, which the cashier would only type again.
        m_services.logger().warning(QStringLiteral("Cached PIN of employee ") + QString::number(employee.id()) +
                                    QStringLiteral(" unreadable: ") + errorText(e));
        refusal = QStringLiteral("err.offline_pin_unreadable");
        co_return refusal;
    }
    if (!accepted) {
        refusal = QStringLiteral("err.api.BAD_PIN");
    }
    co_return refusal;
}

bool AppController::unlockWithSecret(const QString& text) {
    const QString secret = m_credentials ? m_credentials->secret() : QString();
    // The test for an empty secret is needed: with no secret set, an empty text would have the
    // same length, the loop would not run, and the screen would unlock.
    if (secret.isEmpty() || text.size() != secret.size()) {
        return false;
    }
    // Every code unit is compared, so the time taken does not tell where the texts differ.
    char16_t difference = 0;
    for (qsizetype i = 0; i < secret.size(); ++i) {
        // Each pair that differs leaves bits set that later pairs cannot clear: 'a' (0x61) against
        // 'c' (0x63) leaves 0x02. Zero at the end therefore means all were equal.
        difference |= static_cast<char16_t>(secret.at(i).unicode() ^ text.at(i).unicode());
    }
    if (difference != 0) {
        return false;
    }
    m_lastActivity = m_services.clock().nowUtc();
    publish({.phase = AppPhase::pos});
    return true;
}

QCoro::Task<void> AppController::switchCashier() {
    // The employee must not change while a card payment is held, so this throws instead of
    // waiting.
    if (paymentHeld()) {
        throw AppException(QStringLiteral("PAYMENT_IN_PROGRESS"), QStringLiteral("a card payment is not recorded yet"));
    }
    publish({.phase = AppPhase::cashier, .employee = std::nullopt});
    co_return;
}

// ---- lock -------------------------------------------------------------------------------------------------

void AppController::_startLockTimer() {
    m_lockTimer.start();
}

void AppController::lockTick() {
    const int64_t timeout = m_context.settings().state().sessionTimeoutMinutes();
    // A timeout of zero or less turns automatic locking off. A held payment only postpones it: the
    // idle time goes on counting, and a later tick locks.
    if (timeout <= 0 || m_state.phase() != AppPhase::pos || paymentHeld()) {
        return;
    }
    // Whole minutes, rounded down: with a timeout of 5, 299 seconds give 4 and do not lock, 300
    // give 5 and do. A clock set back gives a negative value or a small one, which only delays the
    // lock.
    const int64_t idleMinutes = m_lastActivity.secsTo(m_services.clock().nowUtc()) / 60;
    if (idleMinutes >= timeout) {
        lock();
    }
}

void AppController::lock() {
    // Tested again here because lock() can also be called without lockTick(), and it must not
    // interrupt a held payment or replace the cashier or session screen.
    if (m_state.phase() == AppPhase::pos && !paymentHeld()) {
        publish({.phase = AppPhase::locked});
    }
}

std::shared_ptr<const void> AppController::holdForPayment() {
    // m_paymentHold does not own the hold, it only observes it. Callers that overlap share one
    // object, and the hold ends when the last of them drops its pointer, so no release call is
    // needed. The int inside carries no meaning.
    std::shared_ptr<const void> hold = m_paymentHold.lock();
    if (!hold) {
        hold = std::make_shared<int>(0);
        m_paymentHold = hold;
    }
    return hold;
}

QDateTime AppController::touch() {
    m_lastActivity = m_services.clock().nowUtc();
    return m_lastActivity;
}

// ---- keys and readers -------------------------------------------------------------------------------------

QString AppController::_loginKey(int64_t sessionId) const {
    // Session 42 gives "login_number.42". The stored numbers are found by this form, so changing
    // it would lose them.
    return QStringLiteral("login_number.") + QString::number(sessionId);
}

QString AppController::_pinKey(int64_t employeeId) const {
    // Employee 17 at point of sale 3 gives "pin.3.17", so the same employee has a separate entry
    // for each point of sale.
    return QStringLiteral("pin.") + QString::number(requireConfigId()) + QLatin1Char('.') + QString::number(employeeId);
}

std::optional<int64_t> AppController::employeeId() const {
    const std::optional<EmployeeInfo>& employee = m_state.employee();
    return employee ? std::optional<int64_t>(employee->id()) : std::nullopt;
}

int64_t AppController::requireSessionId() const {
    const std::optional<SessionInfo>& session = m_state.session();
    // Only the presence of a session is checked, not that it is open. Callers that need an open
    // one must test isOpen() themselves.
    if (!session) {
        throw AppException(ErrorCode::noSession);
    }
    return session->id();
}

}  // namespace corvel
