/*
 * Plays scripted answers in place of a real server: each operation turns its arguments into a JSON
 * array, and play logs the call, takes the next step for that method and answers or fails with it.
 * Operations that return something other than plain JSON pass the answer through a small
 * converting coroutine, and some fill in the uuid that was sent. A step must be scripted before
 * its operation is called, because play looks it up at once. Steps and log are plain members
 * without a lock, so scripting and calls belong on one thread.
 */
#include "support/app/scripted_module.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

#include "data/rpc/odoo_rpc_client.h"

namespace corvel::test {

namespace {

// Goes through UTF-8, the encoding JSON strings are held in, so accented text survives in the log.
Json text(const QString& value) {
    return value.toStdString();
}

// An absent value is logged as false, not null. A present zero stays a number: a counted cash of
// 0.0 is logged as 0.0, and no count at all as false.
template <typename T>
Json orFalse(const std::optional<T>& value) {
    return value ? Json(*value) : Json(false);
}

// An empty list stays an empty array, so the log tells it apart from an absent list, which callers
// write as false.
Json idList(const std::vector<int64_t>& ids) {
    return Json(ids);
}

}  // namespace

ScriptedModule::ScriptedModule() = default;

// The null failure marks the step as an answer. Returning the module lets a test chain its steps
// in playing order.
ScriptedModule& ScriptedModule::answer(const std::string& method, Json value, int delayMs) {
    m_steps[method].push_back(Step{std::move(value), nullptr, delayMs});
    return *this;
}

// The error is copied by its declared type, so a class derived from AppException would lose its
// own part; failWith takes such an error, or one of another type, as it is.
ScriptedModule& ScriptedModule::fail(const std::string& method, const AppException& error, int delayMs) {
    return failWith(method, std::make_exception_ptr(error), delayMs);
}

// The pointer must not be null: play tells a failure from an answer by it, and would answer a null
// JSON value instead.
ScriptedModule& ScriptedModule::failWith(const std::string& method, std::exception_ptr error, int delayMs) {
    m_steps[method].push_back(Step{Json(), std::move(error), delayMs});
    return *this;
}

// Removes the whole entry, not just its steps, because signIn decides by the entry's presence
// whether "connect" is scripted. Calls already logged stay.
void ScriptedModule::clear(const std::string& method) {
    m_steps.erase(method);
}

// Returns copies, so the result stays valid while later calls make the log grow.
std::vector<ScriptedModule::Call> ScriptedModule::callsOf(const std::string& method) const {
    std::vector<Call> found;
    for (const Call& call : m_calls) {
        if (call.method == method) {
            found.push_back(call);
        }
    }
    return found;
}

int ScriptedModule::count(const std::string& method) const {
    return static_cast<int>(callsOf(method).size());
}

std::vector<std::string> ScriptedModule::methods() const {
    std::vector<std::string> names;
    for (const Call& call : m_calls) {
        names.push_back(call.method);
    }
    return names;
}

// The arguments are taken by value because the coroutine may outlive the caller's expression
// during a delay. A task starts running at the call, so the log and the choice of step follow the
// order of the calls, even when a longer delay makes an earlier one finish later.
QCoro::Task<Json> ScriptedModule::play(std::string method, Json args) {
    // Logged before the script is looked up, so an unscripted call also shows in the log.
    m_calls.push_back(Call{method, args});
    const auto found = m_steps.find(method);
    if (found == m_steps.end() || found->second.empty()) {
        // Thrown inside a coroutine, so the task carries the error and it surfaces where the task
        // is awaited.
        throw std::logic_error("not scripted: " + method);
    }
    std::deque<Step>& steps = found->second;
    // A copy, because pop_front destroys the original and a test may clear or extend the script
    // during the delay below.
    const Step step = steps.front();
    // The last step is never removed: with steps A and B, three calls get A, B and B.
    if (steps.size() > 1) {
        steps.pop_front();
    }
    // Without a delay nothing suspends, and the task is already finished when play returns.
    if (step.delayMs > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(step.delayMs));
    }
    if (step.failure) {
        std::rethrow_exception(step.failure);
    }
    co_return step.answer;
}

// An answer that is not an array, such as null or false, becomes an empty list instead of an
// error.
QCoro::Task<std::vector<Json>> ScriptedModule::playList(std::string method, Json args) {
    const Json answer = co_await play(std::move(method), std::move(args));
    co_return answer.is_array() ? std::vector<Json>(answer.begin(), answer.end()) : std::vector<Json>();
}

QCoro::Task<std::vector<int64_t>> ScriptedModule::asIds(QCoro::Task<Json> call) {
    const Json answer = co_await std::move(call);
    co_return answer.is_array() ? answer.get<std::vector<int64_t>>() : std::vector<int64_t>();
}

// There is no fallback here, unlike in the list conversions: an answer that is not a number makes
// the conversion throw.
QCoro::Task<int64_t> ScriptedModule::asNumber(QCoro::Task<Json> call) {
    const Json answer = co_await std::move(call);
    co_return answer.get<int64_t>();
}

// The module must be owned by a shared_ptr, otherwise the weak pointer is empty and the connector
// throws. Holding it weakly keeps a stored connector from prolonging the module's life.
ModuleConnector ScriptedModule::connector() {
    std::weak_ptr<ScriptedModule> weak = weak_from_this();
    return [weak](std::shared_ptr<OdooRpcClient> client, OdooCredentials credentials) {
        const std::shared_ptr<ScriptedModule> self = weak.lock();
        if (!self) {
            // This lambda is not a coroutine, so the error leaves the call itself and not an
            // awaited task.
            throw std::logic_error("scripted module gone");
        }
        return self->signIn(
            Json::array({text(client->baseUrl().toString()), text(credentials.db()), text(credentials.login())}));
    };
}

// Takes the server information from the "connect" script, else from the first "get_server_info"
// step, else from the default.
QCoro::Task<CorvelConnection> ScriptedModule::signIn(Json args) {
    // Keeps the module alive while a delayed "connect" step is waiting, and is the client handed
    // back at the end.
    const std::shared_ptr<ScriptedModule> self = shared_from_this();
    Json info = defaultServerInfo();
    if (m_steps.count("connect")) {
        info = co_await play("connect", std::move(args));
    } else {
        // Logged by hand, since play would throw for an unscripted "connect".
        m_calls.push_back(Call{"connect", std::move(args)});
        // Only looks at the step without using it up, so a later getServerInfo still gets it. A
        // failing step is left for that call, and signing in succeeds with the default. An
        // existing entry is never empty, so front is valid.
        if (m_steps.count("get_server_info") && !m_steps["get_server_info"].front().failure) {
            info = m_steps["get_server_info"].front().answer;
        }
    }
    co_return CorvelConnection{self, info, uid};
}

Json ScriptedModule::defaultServerInfo() {
    return Json{{"api_version", "1.0.0"}};
}

QCoro::Task<Json> ScriptedModule::getServerInfo() {
    return play("get_server_info", Json::array());
}

QCoro::Task<std::vector<Json>> ScriptedModule::listConfigs() {
    return playList("list_configs", Json::array());
}

QCoro::Task<Json> ScriptedModule::loadBootstrap(int64_t cfg) {
    return play("load_bootstrap", Json::array({cfg}));
}

QCoro::Task<Json> ScriptedModule::loadProducts(int64_t cfg, int64_t offset, std::optional<QString> since) {
    return play("load_products", Json::array({cfg, offset, since ? text(*since) : Json(false)}));
}

QCoro::Task<std::vector<int64_t>> ScriptedModule::loadProductIds(int64_t cfg) {
    return asIds(play("load_product_ids", Json::array({cfg})));
}

QCoro::Task<std::vector<Json>> ScriptedModule::loadImages(int64_t cfg, std::vector<int64_t> productIds) {
    return playList("load_images", Json::array({cfg, idList(productIds)}));
}

// No product ids are logged as false, an empty list as an empty array.
QCoro::Task<Json> ScriptedModule::loadStock(int64_t cfg, int64_t offset,
                                            std::optional<std::vector<int64_t>> productIds) {
    return play("load_stock", Json::array({cfg, offset, productIds ? idList(*productIds) : Json(false)}));
}

QCoro::Task<std::vector<Json>> ScriptedModule::loadPartners(int64_t cfg) {
    return playList("load_partners", Json::array({cfg}));
}

QCoro::Task<int64_t> ScriptedModule::sessionLogin(int64_t cfg, int64_t sessionId) {
    return asNumber(play("session_login", Json::array({cfg, sessionId})));
}

QCoro::Task<Json> ScriptedModule::getSessionState(int64_t cfg) {
    return play("get_session_state", Json::array({cfg}));
}

QCoro::Task<Json> ScriptedModule::openSession(int64_t cfg, std::optional<int64_t> employeeId, QString notes,
                                              double openingCash) {
    return play("open_session", Json::array({cfg, orFalse(employeeId), text(notes), openingCash}));
}

QCoro::Task<Json> ScriptedModule::getClosingData(int64_t cfg, int64_t sessionId) {
    return play("get_closing_data", Json::array({cfg, sessionId}));
}

QCoro::Task<Json> ScriptedModule::closeSession(int64_t cfg, int64_t sessionId, BankDifferences bankDifferences,
                                               std::optional<double> countedCash, std::optional<int64_t> employeeId,
                                               QString notes) {
    // Starts as an object so that no differences are logged as {} and not as null.
    Json differences = Json::object();
    for (const auto& [method, amount] : bankDifferences) {
        differences[method.toStdString()] = amount;
    }
    return play("close_session",
                Json::array({cfg, sessionId, differences, orFalse(countedCash), orFalse(employeeId), text(notes)}));
}

QCoro::Task<Json> ScriptedModule::sessionReport(int64_t cfg, int64_t sessionId, bool details) {
    return play("session_report", Json::array({cfg, sessionId, details}));
}

QCoro::Task<Json> ScriptedModule::cashInOut(int64_t cfg, int64_t sessionId, QString type, double amount, QString reason,
                                            std::optional<int64_t> employeeId, QString uuid) {
    // The move's answer names the move, as the server's does: a scripted map without a "uuid" gets the one sent.
    return namingTheSale(play("cash_in_out", Json::array({cfg, sessionId, text(type), amount, text(reason),
                                                          orFalse(employeeId), text(uuid)})),
                         Json(text(uuid)));
}

QCoro::Task<Json> ScriptedModule::cashMoveStatus(int64_t cfg, QString uuid) {
    return play("cash_move_status", Json::array({cfg, text(uuid)}));
}

// A uuid already in the script is kept, so a test can answer with a different one. Answers that
// are not objects pass unchanged, and a failed call rethrows at the await.
QCoro::Task<Json> ScriptedModule::namingTheSale(QCoro::Task<Json> call, Json uuid) {
    Json answer = co_await std::move(call);
    if (answer.is_object() && !answer.contains("uuid")) {
        answer["uuid"] = std::move(uuid);
    }
    co_return answer;
}

QCoro::Task<Json> ScriptedModule::submitOrder(int64_t cfg, Json payload) {
    // Read before the payload is moved into the arguments. A payload without a uuid gives null,
    // which the answer then carries.
    Json uuid = payload.is_object() ? payload.value("uuid", Json()) : Json();
    return namingTheSale(play("submit_order", Json::array({cfg, std::move(payload)})), std::move(uuid));
}

QCoro::Task<Json> ScriptedModule::createSaleOrder(int64_t cfg, Json payload, bool confirm) {
    // Taken out first for the same reason as in submitOrder: the payload is moved away in the next
    // statement.
    Json uuid = payload.is_object() ? payload.value("uuid", Json()) : Json();
    return namingTheSale(play("create_sale_order", Json::array({cfg, std::move(payload), confirm})), std::move(uuid));
}

QCoro::Task<Json> ScriptedModule::getOrderStatus(int64_t cfg, QString uuid) {
    return play("get_order_status", Json::array({cfg, text(uuid)}));
}

QCoro::Task<Json> ScriptedModule::saleOrderStatus(int64_t cfg, QString uuid) {
    return play("sale_order_status", Json::array({cfg, text(uuid)}));
}

// The query is logged but filters nothing; the scripted list comes back whatever is searched.
QCoro::Task<std::vector<Json>> ScriptedModule::listOrders(int64_t cfg, QString query,
                                                          std::optional<int64_t> sessionId) {
    return playList("list_orders", Json::array({cfg, text(query), orFalse(sessionId)}));
}

QCoro::Task<Json> ScriptedModule::getOrder(int64_t cfg, int64_t orderId) {
    return play("get_order", Json::array({cfg, orderId}));
}

QCoro::Task<Json> ScriptedModule::invoiceOrder(int64_t cfg, int64_t orderId, std::optional<int64_t> partnerId) {
    return play("invoice_order", Json::array({cfg, orderId, orFalse(partnerId)}));
}

QCoro::Task<Json> ScriptedModule::resetOrderToDraft(int64_t cfg, int64_t orderId, std::optional<int64_t> employeeId) {
    return play("reset_order_to_draft", Json::array({cfg, orderId, orFalse(employeeId)}));
}

QCoro::Task<Json> ScriptedModule::refundOrder(int64_t cfg, int64_t orderId, std::optional<int64_t> employeeId,
                                              int64_t paymentMethodId, QString terminal,
                                              std::optional<RefundLines> lines, QString uuid) {
    Json refundLines = Json(false);
    if (lines) {
        refundLines = Json::array();
        for (const auto& [lineId, qty] : *lines) {
            refundLines.push_back(Json::array({lineId, qty}));
        }
    }
    // An empty uuid is logged as false, and the answer then gets no uuid added.
    const Json sentUuid = uuid.isEmpty() ? Json(false) : text(uuid);
    Json args =
        Json::array({cfg, orderId, orFalse(employeeId), paymentMethodId, text(terminal), refundLines, sentUuid});
    auto played = play("refund_order", std::move(args));
    Json answer = co_await std::move(played);
    // The module keeps a refund under the uuid its till gave it: a scripted refund without one is that refund.
    if (answer.is_object() && sentUuid.is_string() && !answer.contains("uuid")) {
        answer["uuid"] = sentUuid;
    }
    co_return answer;
}

QCoro::Task<Json> ScriptedModule::getInvoicePdf(int64_t cfg, int64_t orderId) {
    return play("get_invoice_pdf", Json::array({cfg, orderId}));
}

// The PIN is logged but not compared with anything: the scripted step decides whether the login
// succeeds.
QCoro::Task<Json> ScriptedModule::employeeLogin(int64_t cfg, int64_t employeeId, QString pin) {
    return play("employee_login", Json::array({cfg, employeeId, text(pin)}));
}

QCoro::Task<std::vector<Json>> ScriptedModule::searchPartners(int64_t cfg, QString query) {
    return playList("search_partners", Json::array({cfg, text(query)}));
}

// The uuid is only logged; unlike for a sale, it is not added to the answer, so a test that needs
// it there scripts it.
QCoro::Task<Json> ScriptedModule::createPartner(int64_t cfg, Json values, QString uuid) {
    return play("create_partner", Json::array({cfg, std::move(values), text(uuid)}));
}

QCoro::Task<Json> ScriptedModule::createProduct(int64_t cfg, Json values, QString uuid) {
    return play("create_product", Json::array({cfg, std::move(values), text(uuid)}));
}

QCoro::Task<std::vector<Json>> ScriptedModule::getLoyaltyBalance(int64_t cfg, int64_t partnerId) {
    return playList("get_loyalty_balance", Json::array({cfg, partnerId}));
}

QCoro::Task<QStringList> ScriptedModule::logDeletedLines(int64_t cfg, Json entries) {
    return asTexts(play("log_deleted_lines", Json::array({cfg, std::move(entries)})));
}

// Keeps the order and any duplicates of the scripted list; an answer that is not an array gives no
// uuids.
QCoro::Task<QStringList> ScriptedModule::asTexts(QCoro::Task<Json> call) {
    const Json answer = co_await std::move(call);
    QStringList uuids;
    if (answer.is_array()) {
        for (const Json& uuid : answer) {
            uuids.append(OdooRpcClient::textForm(uuid));
        }
    }
    co_return uuids;
}

// Start, status and cancel share no payment state, as each plays its own script. Successive steps
// for the status operation let a test show a payment progressing, and the last one repeats for
// further polls.
QCoro::Task<Json> ScriptedModule::terminalPaymentStart(int64_t cfg, int64_t paymentMethodId, double amount,
                                                       QString reference) {
    return play("terminal_payment_start", Json::array({cfg, paymentMethodId, amount, text(reference)}));
}

QCoro::Task<Json> ScriptedModule::terminalPaymentStatus(int64_t cfg, int64_t paymentMethodId, QString reference) {
    return play("terminal_payment_status", Json::array({cfg, paymentMethodId, text(reference)}));
}

QCoro::Task<Json> ScriptedModule::terminalPaymentCancel(int64_t cfg, int64_t paymentMethodId, QString reference) {
    return play("terminal_payment_cancel", Json::array({cfg, paymentMethodId, text(reference)}));
}

QCoro::Task<std::vector<Json>> ScriptedModule::terminalPaymentsUnused(int64_t cfg) {
    return playList("terminal_payments_unused", Json::array({cfg}));
}

QCoro::Task<std::map<int64_t, QString>> ScriptedModule::loadCategoryImages(std::vector<int64_t> categoryIds) {
    // The ids form one argument, so categories 1 and 2 are logged as [[1, 2]].
    return asImages(play("pos.category.search_read", Json::array({idList(categoryIds)})));
}

QCoro::Task<std::map<int64_t, QString>> ScriptedModule::asImages(QCoro::Task<Json> call) {
    const Json answer = co_await std::move(call);
    std::map<int64_t, QString> images;
    if (answer.is_object()) {
        for (const auto& [id, image] : answer.items()) {
            // JSON object keys are strings, so "12" is turned into the id 12; a key that does not
            // start with a number throws.
            images[std::stoll(id)] = OdooRpcClient::textForm(image);
        }
    }
    co_return images;
}

}  // namespace corvel::test
