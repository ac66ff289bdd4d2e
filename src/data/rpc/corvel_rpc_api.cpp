/*
 * Turns each till operation into a remote call on Odoo and hands back an answer that has, for most
 * operations, been through a ServerAnswer check. A public method packs its values into a
 * positional list and, where needed, a keyword object, then goes through callMap, callMaps or
 * callModule directly. The first two end in callModule, which adds the login data and the answer
 * limit and translates one kind of error. loadCategoryImages goes straight to the client, since it
 * reads another model. No method changes the object, and no line after a co_await reads a member,
 * so calls share nothing but the client.
 */
#include "data/rpc/corvel_rpc_api.h"

#include <map>
#include <utility>

#include "data/rpc/server_answer.h"

namespace corvel {

namespace {

using namespace std::chrono_literals;

// Longest waits by kind of call, from 20 seconds for a terminal status question to 180 for closing
// a session. A method that names none of these leaves the wait to the client.
constexpr auto bootstrapTimeout = 90s;
constexpr auto catalogueTimeout = 120s;
constexpr auto listTimeout = 90s;
constexpr auto closeTimeout = 180s;
constexpr auto submitTimeout = 60s;
constexpr auto terminalStartTimeout = 40s;
constexpr auto terminalStatusTimeout = 20s;

// Sent to the server as "limit". Offsets are passed on as the caller gives them and are never
// multiplied by a page size here, so a caller that walks through pages has to do that counting
// itself.
constexpr int productPage = 500;
constexpr int stockPage = 1000;
constexpr int partnerPage = 500;
constexpr int orderListLimit = 100;
constexpr int partnerSearchLimit = 30;
constexpr int imageSize = 128;

// The cast comes before the shift so that the limits below are computed in 64 bits: 64 * MiB is
// 67108864 bytes.
constexpr qint64 MiB = qint64(1) << 20;

// The longest answer each call may have: several times the largest a shop's data gives (a page of products with
// many barcodes and packagings, a batch of images at their largest, a bootstrap with every category's picture, an
// invoice with its logo), far below what would strain the till. Calls not named here carry one order, one session
// or a short list: the client's default.
qint64 answerLimitOf(const QString& method) {
    // Built once, on the first call, and only read afterwards. The keys must match the names
    // passed by the methods below letter for letter: a renamed call that is not renamed here falls
    // back to the default limit without any error. The last key joins model and method, because
    // that call does not go to the module.
    static const std::map<QString, qint64> limits = {
        {QStringLiteral("load_bootstrap"), 64 * MiB},
        {QStringLiteral("load_products"), 32 * MiB},
        {QStringLiteral("load_product_ids"), 32 * MiB},
        {QStringLiteral("load_images"), 32 * MiB},
        {QStringLiteral("load_stock"), 16 * MiB},
        {QStringLiteral("load_partners"), 16 * MiB},
        {QStringLiteral("session_report"), 32 * MiB},
        {QStringLiteral("get_invoice_pdf"), 64 * MiB},
        {QStringLiteral("pos.category.search_read"), 32 * MiB},
    };
    const auto found = limits.find(method);
    return found == limits.end() ? OdooRpcClient::defaultAnswerLimit : found->second;
}

// JSON text has to be UTF-8, while QString holds UTF-16; toStdString does the conversion. Text
// goes through here before it enters a request value.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// Odoo writes a missing value as false rather than null. The test is on the optional and not on
// the number, so an id of 0 that is present is still sent as 0.
Json idOrFalse(const std::optional<int64_t>& id) {
    return id ? Json(*id) : Json(false);
}

Json idArray(const std::vector<int64_t>& ids) {
    // Starting from an explicit array makes an empty input go out as [], where a default Json
    // would go out as null. Ids 7 and 9 give [7, 9].
    Json list = Json::array();
    for (int64_t id : ids)
        list.push_back(id);
    return list;
}

// The answers whose amounts are shown and summed as they come, with the members they cannot go without. Not in the
// coroutines: GCC 12 cannot build a braced list inside one.
Json figuresOfGetClosingData(Json answer) {
    return ServerAnswer::figures(std::move(answer), QString::fromLatin1("get_closing_data"), {"orders_details"});
}

Json figuresOfSessionReport(Json answer) {
    return ServerAnswer::figures(std::move(answer), QString::fromLatin1("session_report"), {"sales_total"});
}

std::vector<Json> figuresOfListOrders(std::vector<Json> answer) {
    return ServerAnswer::figures(std::move(answer), QString::fromLatin1("list_orders"), {"id", "amount_total"});
}

Json figuresOfGetOrder(Json answer) {
    return ServerAnswer::figures(std::move(answer), QString::fromLatin1("get_order"), {"id", "amount_total"});
}

}  // namespace

// Does no sign-in of its own: uid and credentials must come from one that has already succeeded.
// The client must be set, as calls use it without a test.
CorvelRpcApi::CorvelRpcApi(std::shared_ptr<OdooRpcClient> client, OdooCredentials credentials, int64_t uid)
    : m_client(std::move(client)), m_credentials(std::move(credentials)), m_uid(uid) {}

QCoro::Task<Json> CorvelRpcApi::callModule(QString method, Json args, std::optional<Json> kwargs,
                                           std::optional<Millis> timeout) {
    // Holding the client here keeps it alive for the whole call, whatever happens to this object meanwhile.
    const std::shared_ptr<OdooRpcClient> client = m_client;
    // Looked up by the bare method name, before the request is made, because the client needs the
    // limit as an argument of the call.
    const qint64 answerLimit = answerLimitOf(method);
    // The members are read here, before the first suspension, and the rest of the coroutine works
    // on its own locals. Missing keyword arguments become an empty object, so the client is handed
    // an object either way. The method is copied, not moved, because the fault at the end still
    // needs its name.
    auto pending = client->executeKw(
        m_credentials.db(), m_uid, m_credentials.secret(), QString::fromLatin1(model), method, std::move(args),
        kwargs ? std::move(kwargs) : std::optional<Json>(Json::object()), timeout, answerLimit);
    // Carries the caught error out of the handler, where the reference to it ends. It is filled on
    // the one path that reaches the last line, so reading it there is valid.
    std::optional<AppException> notOdoo;
    try {
        // The await has to stand inside the try block: a failed call throws when its result is
        // awaited, and handing the task on unawaited would let the error pass by the handler.
        co_return co_await std::move(pending);
    } catch (const AppException& error) {
        // Other errors, such as those carrying a different code, go on to the caller as the same
        // exception object; only the notOdoo code is replaced.
        if (error.code() != QLatin1String(ErrorCode::notOdoo)) {
            throw;
        }
        notOdoo = error;
    }
    // The server signed this workstation in as Odoo: a body that is no JSON-RPC answer (a proxy's page, an answer
    // past its size) is a bad answer to this call, not a sign that the address is wrong.
    throw ServerAnswer::fault(method, notOdoo->details());
}

QCoro::Task<Json> CorvelRpcApi::callMap(QString method, Json args, std::optional<Json> kwargs,
                                        std::optional<Millis> timeout) {
    // The method name is copied into the call because it is used again after the await, to name
    // the operation if the answer is refused. The arguments are not needed again and are moved.
    auto pending = callModule(method, std::move(args), std::move(kwargs), timeout);
    Json answer = co_await std::move(pending);
    co_return ServerAnswer::map(std::move(answer), method);
}

QCoro::Task<std::vector<Json>> CorvelRpcApi::callMaps(QString method, Json args, std::optional<Json> kwargs,
                                                      std::optional<Millis> timeout) {
    // Follows the same path as callMap, but for answers that are lists of records; the caller
    // receives one Json for each record.
    auto pending = callModule(method, std::move(args), std::move(kwargs), timeout);
    Json answer = co_await std::move(pending);
    co_return ServerAnswer::maps(std::move(answer), method);
}

QCoro::Task<Json> CorvelRpcApi::getServerInfo() {
    // The operation takes no configuration, so the positional list goes out empty.
    Json args = Json::array();
    auto pending = callMap(QString::fromLatin1("get_server_info"), std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<std::vector<Json>> CorvelRpcApi::listConfigs() {
    Json args = Json::array();
    auto pending = callMaps(QString::fromLatin1("list_configs"), std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::loadBootstrap(int64_t cfg) {
    Json args = Json::array({cfg});
    // The empty braces mean no keyword arguments and are there to reach the time-out parameter;
    // callModule turns them into an empty object.
    auto pending = callMap(QString::fromLatin1("load_bootstrap"), std::move(args), {}, bootstrapTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::loadProducts(int64_t cfg, int64_t offset, std::optional<QString> since) {
    Json kwargs = Json::object();
    kwargs["offset"] = offset;
    kwargs["limit"] = productPage;
    // An unset since goes out as false, the same convention as idOrFalse. A set one is passed on
    // as text, without being parsed or checked here.
    kwargs["since"] = since ? Json(utf8(*since)) : Json(false);
    Json args = Json::array({cfg});
    auto pending = callMap(QString::fromLatin1("load_products"), std::move(args), std::move(kwargs), catalogueTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<std::vector<int64_t>> CorvelRpcApi::loadProductIds(int64_t cfg) {
    const QString method = QString::fromLatin1("load_product_ids");
    Json args = Json::array({cfg});
    // Uses callModule because the answer is a list of numbers, which neither callMap nor callMaps
    // returns. The check by ServerAnswer::ids then has to be made here, with the same method name.
    auto pending = callModule(method, std::move(args), {}, listTimeout);
    const Json answer = co_await std::move(pending);
    co_return ServerAnswer::ids(answer, method);
}

QCoro::Task<std::vector<Json>> CorvelRpcApi::loadImages(int64_t cfg, std::vector<int64_t> productIds) {
    Json kwargs = Json::object();
    kwargs["size"] = imageSize;
    // The ids form one nested argument: configuration 3 with products 7 and 9 gives [3, [7, 9]].
    // The batch is not capped here, yet its whole answer must fit the 32 MiB allowed for
    // load_images, so the caller has to keep batches moderate.
    Json args = Json::array({cfg, idArray(productIds)});
    auto pending = callMaps(QString::fromLatin1("load_images"), std::move(args), std::move(kwargs), catalogueTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::loadStock(int64_t cfg, int64_t offset, std::optional<std::vector<int64_t>> productIds) {
    Json kwargs = Json::object();
    // Unset and empty are two different requests: no list goes out as false, an empty list as [].
    // A caller that filters its ids down to nothing must not expect the unset form.
    kwargs["product_ids"] = productIds ? idArray(*productIds) : Json(false);
    kwargs["offset"] = offset;
    kwargs["limit"] = stockPage;
    Json args = Json::array({cfg});
    auto pending = callMap(QString::fromLatin1("load_stock"), std::move(args), std::move(kwargs), catalogueTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<std::vector<Json>> CorvelRpcApi::loadPartners(int64_t cfg) {
    Json kwargs = Json::object();
    // The filter is fixed to false and no offset is sent, so one call asks for at most partnerPage
    // records and this method has no way to ask for a following page.
    kwargs["partner_ids"] = false;
    kwargs["limit"] = partnerPage;
    Json args = Json::array({cfg});
    auto pending = callMaps(QString::fromLatin1("load_partners"), std::move(args), std::move(kwargs), listTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<int64_t> CorvelRpcApi::sessionLogin(int64_t cfg, int64_t sessionId) {
    const QString method = QString::fromLatin1("session_login");
    Json args = Json::array({cfg, sessionId});
    auto pending = callMap(method, std::move(args));
    const Json answer = co_await std::move(pending);
    // Reduces the answer to a single number, so callers never see the record it came in.
    co_return ServerAnswer::loginNumber(answer, method);
}

QCoro::Task<Json> CorvelRpcApi::getSessionState(int64_t cfg) {
    Json args = Json::array({cfg});
    auto pending = callMap(QString::fromLatin1("get_session_state"), std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::openSession(int64_t cfg, std::optional<int64_t> employeeId, QString notes,
                                            double openingCash) {
    Json kwargs = Json::object();
    kwargs["opening_cash"] = openingCash;
    kwargs["notes"] = utf8(notes);
    // Without an employee this is sent as false; the key itself is there in both cases.
    kwargs["employee_id"] = idOrFalse(employeeId);
    Json args = Json::array({cfg});
    auto pending = callMap(QString::fromLatin1("open_session"), std::move(args), std::move(kwargs));
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::getClosingData(int64_t cfg, int64_t sessionId) {
    Json args = Json::array({cfg, sessionId});
    auto pending = callMap(QString::fromLatin1("get_closing_data"), std::move(args));
    // The answer passes two checks in a row: callMap first, then the one for figures, which names
    // the members this operation cannot do without.
    co_return figuresOfGetClosingData(co_await std::move(pending));
}

QCoro::Task<Json> CorvelRpcApi::closeSession(int64_t cfg, int64_t sessionId, BankDifferences bankDifferences,
                                             std::optional<double> countedCash, std::optional<int64_t> employeeId,
                                             QString notes) {
    // Created as an object so that a close without differences sends {} and not null. JSON member
    // names must be text, hence the method ids are strings: method "4" with -2.5 gives {"4":
    // -2.5}.
    Json differences = Json::object();
    for (const auto& [methodId, amount] : bankDifferences)
        differences[utf8(methodId)] = amount;
    Json kwargs = Json::object();
    // A missing count is sent as null, unlike the ids, which use false. A drawer counted at 0 is
    // sent as 0, so the two cases stay apart.
    kwargs["counted_cash"] = countedCash ? Json(*countedCash) : Json();
    kwargs["notes"] = utf8(notes);
    kwargs["bank_differences"] = std::move(differences);
    kwargs["employee_id"] = idOrFalse(employeeId);
    // Fixed to true: unlike createSaleOrder, the caller has no say in it.
    kwargs["confirm"] = true;
    Json args = Json::array({cfg, sessionId});
    auto pending = callMap(QString::fromLatin1("close_session"), std::move(args), std::move(kwargs), closeTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::sessionReport(int64_t cfg, int64_t sessionId, bool details) {
    Json kwargs = Json::object();
    kwargs["details"] = details;
    Json args = Json::array({cfg, sessionId});
    auto pending = callMap(QString::fromLatin1("session_report"), std::move(args), std::move(kwargs), listTimeout);
    // Same two steps as getClosingData, with the total of sales as the member that must be there.
    co_return figuresOfSessionReport(co_await std::move(pending));
}

QCoro::Task<Json> CorvelRpcApi::cashInOut(int64_t cfg, int64_t sessionId, QString type, double amount, QString reason,
                                          std::optional<int64_t> employeeId, QString uuid) {
    Json kwargs = Json::object();
    kwargs["employee_id"] = idOrFalse(employeeId);
    // An empty uuid is left out altogether instead of being sent as empty text, so the server sees
    // a call without that keyword. refundOrder, createPartner and createProduct do the same.
    if (!uuid.isEmpty()) {
        kwargs["uuid"] = utf8(uuid);
    }
    // These five are positional, so their order is part of the contract with the server: swapping
    // type and reason would still be valid JSON and would not be noticed here.
    Json args = Json::array({Json(cfg), Json(sessionId), Json(utf8(type)), Json(amount), Json(utf8(reason))});
    // Goes through callModule without a shape check, so the answer may be any JSON value and the
    // caller must look at its type before reading members.
    auto pending = callModule(QString::fromLatin1("cash_in_out"), std::move(args), std::move(kwargs));
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::cashMoveStatus(int64_t cfg, QString uuid) {
    // Here the uuid is positional and is sent even when empty, while cashInOut leaves an empty one
    // out.
    Json args = Json::array({Json(cfg), Json(utf8(uuid))});
    auto pending = callMap(QString::fromLatin1("cash_move_status"), std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::submitOrder(int64_t cfg, Json payload) {
    Json args = Json::array({Json(cfg), std::move(payload)});
    // Makes one request and does not repeat it. A time-out says only that no answer came within
    // submitTimeout, not that the server did nothing with the order.
    auto pending = callMap(QString::fromLatin1("submit_order"), std::move(args), {}, submitTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::createSaleOrder(int64_t cfg, Json payload, bool confirm) {
    Json kwargs = Json::object();
    // The caller's choice is passed on as it is; the key is sent for false as well as for true.
    kwargs["confirm"] = confirm;
    Json args = Json::array({Json(cfg), std::move(payload)});
    auto pending = callMap(QString::fromLatin1("create_sale_order"), std::move(args), std::move(kwargs), listTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::getOrderStatus(int64_t cfg, QString uuid) {
    Json args = Json::array({Json(cfg), Json(utf8(uuid))});
    auto pending = callMap(QString::fromLatin1("get_order_status"), std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::saleOrderStatus(int64_t cfg, QString uuid) {
    Json args = Json::array({Json(cfg), Json(utf8(uuid))});
    auto pending = callMap(QString::fromLatin1("sale_order_status"), std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<std::vector<Json>> CorvelRpcApi::listOrders(int64_t cfg, QString query, std::optional<int64_t> sessionId) {
    Json kwargs = Json::object();
    kwargs["session_id"] = idOrFalse(sessionId);
    kwargs["query"] = utf8(query);
    // The result is cut at this many orders and nothing marks the cut, so a list of exactly 100
    // may not be complete.
    kwargs["limit"] = orderListLimit;
    Json args = Json::array({cfg});
    auto pending = callMaps(QString::fromLatin1("list_orders"), std::move(args), std::move(kwargs));
    // The check covers the list as a whole, with "id" and "amount_total" as the members it
    // requires.
    co_return figuresOfListOrders(co_await std::move(pending));
}

QCoro::Task<Json> CorvelRpcApi::getOrder(int64_t cfg, int64_t orderId) {
    Json args = Json::array({cfg, orderId});
    auto pending = callMap(QString::fromLatin1("get_order"), std::move(args));
    co_return figuresOfGetOrder(co_await std::move(pending));
}

QCoro::Task<Json> CorvelRpcApi::invoiceOrder(int64_t cfg, int64_t orderId, std::optional<int64_t> partnerId) {
    Json kwargs = Json::object();
    // Without a partner, false is sent and the choice is left to the server.
    kwargs["partner_id"] = idOrFalse(partnerId);
    Json args = Json::array({cfg, orderId});
    auto pending = callMap(QString::fromLatin1("invoice_order"), std::move(args), std::move(kwargs));
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::resetOrderToDraft(int64_t cfg, int64_t orderId, std::optional<int64_t> employeeId) {
    Json kwargs = Json::object();
    kwargs["employee_id"] = idOrFalse(employeeId);
    Json args = Json::array({cfg, orderId});
    auto pending =
        callMap(QString::fromLatin1("reset_order_to_draft"), std::move(args), std::move(kwargs), listTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::refundOrder(int64_t cfg, int64_t orderId, std::optional<int64_t> employeeId,
                                            int64_t paymentMethodId, QString terminal, std::optional<RefundLines> lines,
                                            QString uuid) {
    Json kwargs = Json::object();
    kwargs["payment_method_id"] = paymentMethodId;
    kwargs["employee_id"] = idOrFalse(employeeId);
    kwargs["terminal"] = utf8(terminal);
    // Unset lines leave the key out, while a set but empty collection sends {}. The two are
    // different requests, so the optional must not be replaced by a test for emptiness.
    if (lines) {
        Json quantities = Json::object();
        for (const auto& [lineId, qty] : *lines)
            quantities[std::to_string(lineId)] = qty;
        kwargs["lines"] = std::move(quantities);
    }
    if (!uuid.isEmpty()) {
        kwargs["uuid"] = utf8(uuid);
    }
    Json args = Json::array({cfg, orderId});
    auto pending = callMap(QString::fromLatin1("refund_order"), std::move(args), std::move(kwargs), listTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::getInvoicePdf(int64_t cfg, int64_t orderId) {
    Json args = Json::array({cfg, orderId});
    // Needs the longer wait and the 64 MiB limit set above, because the document travels inside
    // the JSON answer.
    auto pending = callMap(QString::fromLatin1("get_invoice_pdf"), std::move(args), {}, listTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::employeeLogin(int64_t cfg, int64_t employeeId, QString pin) {
    Json kwargs = Json::object();
    kwargs["employee_id"] = employeeId;
    // The PIN goes out as text, so one with leading zeros such as 0042 arrives unchanged; as a
    // number it would become 42.
    kwargs["pin"] = utf8(pin);
    kwargs["badge"] = false;
    Json args = Json::array({cfg});
    auto pending = callMap(QString::fromLatin1("employee_login"), std::move(args), std::move(kwargs));
    co_return co_await std::move(pending);
}

QCoro::Task<std::vector<Json>> CorvelRpcApi::searchPartners(int64_t cfg, QString query) {
    Json kwargs = Json::object();
    // Keeps the answer short while a query is still broad: at most 30 partners are asked for,
    // whatever the text matches.
    kwargs["limit"] = partnerSearchLimit;
    Json args = Json::array({Json(cfg), Json(utf8(query))});
    auto pending = callMaps(QString::fromLatin1("search_partners"), std::move(args), std::move(kwargs));
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::createPartner(int64_t cfg, Json values, QString uuid) {
    Json kwargs = Json::object();
    if (!uuid.isEmpty()) {
        kwargs["uuid"] = utf8(uuid);
    }
    // The values are forwarded without a look at their members, so any refusal of them comes from
    // the server.
    Json args = Json::array({Json(cfg), std::move(values)});
    auto pending = callMap(QString::fromLatin1("create_partner"), std::move(args), std::move(kwargs));
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::createProduct(int64_t cfg, Json values, QString uuid) {
    Json kwargs = Json::object();
    if (!uuid.isEmpty()) {
        kwargs["uuid"] = utf8(uuid);
    }
    // As in createPartner, the content of the values is not examined here.
    Json args = Json::array({Json(cfg), std::move(values)});
    auto pending = callMap(QString::fromLatin1("create_product"), std::move(args), std::move(kwargs));
    co_return co_await std::move(pending);
}

QCoro::Task<std::vector<Json>> CorvelRpcApi::getLoyaltyBalance(int64_t cfg, int64_t partnerId) {
    Json args = Json::array({cfg, partnerId});
    auto pending = callMaps(QString::fromLatin1("get_loyalty_balance"), std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<QStringList> CorvelRpcApi::logDeletedLines(int64_t cfg, Json entries) {
    Json args = Json::array({Json(cfg), std::move(entries)});
    // Uses callModule because the elements of this answer need not be records; the lines below
    // read them leniently instead of raising a fault.
    auto pending = callModule(QString::fromLatin1("log_deleted_lines"), std::move(args));
    const Json answer = co_await std::move(pending);
    QStringList accepted;
    // An answer that is not a list counts as nothing accepted. The caller gets an empty result and
    // no exception, so entries it does not find in the result must be treated as not confirmed.
    if (!answer.is_array())
        co_return accepted;
    for (const Json& element : answer) {
        // Drops null and false but keeps other values, including true and 0. An answer of ["a",
        // false, null, 7] leaves two elements in their original order, so positions in the result
        // do not match positions in the entries.
        if (element.is_null() || (element.is_boolean() && !element.get<bool>()))
            continue;
        accepted.append(OdooRpcClient::textForm(element));
    }
    co_return accepted;
}

QCoro::Task<Json> CorvelRpcApi::terminalPaymentStart(int64_t cfg, int64_t paymentMethodId, double amount,
                                                     QString reference) {
    Json args = Json::array({Json(cfg), Json(paymentMethodId), Json(amount), Json(utf8(reference))});
    // Waits twice as long as the status call, which asks about a payment by its reference.
    auto pending = callMap(QString::fromLatin1("terminal_payment_start"), std::move(args), {}, terminalStartTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::terminalPaymentStatus(int64_t cfg, int64_t paymentMethodId, QString reference) {
    Json args = Json::array({Json(cfg), Json(paymentMethodId), Json(utf8(reference))});
    // The shortest wait of all, so a caller that asks repeatedly is not held up long by one lost
    // answer.
    auto pending = callMap(QString::fromLatin1("terminal_payment_status"), std::move(args), {}, terminalStatusTimeout);
    co_return co_await std::move(pending);
}

QCoro::Task<Json> CorvelRpcApi::terminalPaymentCancel(int64_t cfg, int64_t paymentMethodId, QString reference) {
    Json args = Json::array({Json(cfg), Json(paymentMethodId), Json(utf8(reference))});
    // Identified by the same payment method and reference as the status call, but with the
    // client's own time-out.
    auto pending = callMap(QString::fromLatin1("terminal_payment_cancel"), std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<std::vector<Json>> CorvelRpcApi::terminalPaymentsUnused(int64_t cfg) {
    Json args = Json::array({Json(cfg)});
    auto pending = callMaps(QString::fromLatin1("terminal_payments_unused"), std::move(args));
    co_return co_await std::move(pending);
}

QCoro::Task<std::map<int64_t, QString>> CorvelRpcApi::loadCategoryImages(std::vector<int64_t> categoryIds) {
    std::map<int64_t, QString> images;
    // Nothing to ask for, so the server is not called at all.
    if (categoryIds.empty())
        co_return images;
    // Held locally for the same reason as in callModule, which this method does not pass through.
    const std::shared_ptr<OdooRpcClient> client = m_client;
    // An Odoo search domain is a list of conditions, each a list of three: ids 4 and 9 give
    // [["id", "in", [4, 9]]]. The argument list below adds one more level, as the domain is its
    // single element.
    Json domain = Json::array({Json::array({Json("id"), Json("in"), idArray(categoryIds)})});
    Json kwargs = Json::object();
    // The id is not requested because search_read returns it in any case.
    kwargs["fields"] = Json::array({"image_128"});
    Json args = Json::array({std::move(domain)});
    // Calls the client directly since callModule is tied to the module's own model. Its
    // translation of the notOdoo error therefore does not apply here, and such an error reaches
    // the caller as the client raised it.
    auto pending =
        client->executeKw(m_credentials.db(), m_uid, m_credentials.secret(), QString::fromLatin1("pos.category"),
                          QString::fromLatin1("search_read"), std::move(args), std::move(kwargs), {},
                          answerLimitOf(QStringLiteral("pos.category.search_read")));
    Json answer = co_await std::move(pending);
    const std::vector<Json> records = ServerAnswer::maps(std::move(answer), QStringLiteral("pos.category.search_read"));
    for (const Json& record : records) {
        const auto id = record.find("id");
        const auto image = record.find("image_128");
        // One unusable record is skipped instead of failing the whole batch.
        if (id == record.end() || !id->is_number_integer())
            continue;
        // Odoo gives false for an image that is not set, so the test for a string is what drops
        // categories without a picture. Their ids are simply absent from the result.
        if (image == record.end() || !image->is_string() || image->get<std::string>().empty())
            continue;
        // The picture stays the text the server sent and is not decoded here. If an id came twice,
        // the later record would win.
        images[id->get<int64_t>()] = QString::fromStdString(image->get<std::string>());
    }
    co_return images;
}

}  // namespace corvel
