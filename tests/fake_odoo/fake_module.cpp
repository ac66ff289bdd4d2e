/*
 * Answers the JSON-RPC calls of an Odoo server for tests, out of a generated data set that is only
 * read here and a JSON state that the calls change. call() picks the service, object() checks the
 * database and the user, and module() checks the rights and the point of sale before it hands over
 * to one handler. Handlers work on named sections of the state and save once their change is made;
 * one that can't go on throws ModuleRefusal, which call() turns into the error of the answer.
 * Sales, refunds and sale orders are priced by the same priceLines(), and a key chosen by the
 * client makes a repeated call answer the record it made before. initialise() has to run before
 * the calls, because handlers hold references into sections that it creates.
 */
#include "fake_module.h"

#include <QString>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/float_round.h"
#include "fake_tax_pricing.h"

namespace corvel::fake {

namespace {

// The member when it is text, else the fallback; never indexes a const map with a missing key.
Json memberText(const Json& map, const char* key, Json fallback) {
    auto it = map.find(key);
    return it != map.end() && it->is_string() ? *it : fallback;
}

// The one null that kw(), arg() and the const section() return a reference to when nothing is
// found. Callers can test the type straight away, and the reference stays valid after the call.
const Json kNullJson;
constexpr const char* kModel = "corvel.pos.api";

// Ends the call with a business refusal, a UserError whose text carries a code. Nothing rolls the
// state back after a throw, so a handler has to finish its checks before its first change; the
// entry that reportMismatch() keeps is the one meant to outlive a refusal.
[[noreturn]] void refuse(const std::string& code, const std::string& text) {
    throw ModuleRefusal{FakeModule::refusal(code, text)};
}

// Ends the call with the exception name Odoo or Python would give, for failures outside the
// business rules: an unknown service or method, a wrong database, a denied login.
[[noreturn]] void fail(const std::string& name, const std::string& message, int code = 200) {
    throw ModuleRefusal{FakeModule::odooError(name, message, code)};
}

double money(double v) {
    // Half away from zero at two decimals; the fake only needs the currency's own step.
    const double scaled = v * 100.0;
    // The 1e-9 lifts values that binary fractions leave just under the half cent: 1.005 * 100 is
    // 100.49999999999999, which still floors to 101 and gives 1.01. Negative amounts are mirrored,
    // so -1.005 gives -1.01. A tiny negative such as -0.001 gives -0.0, which is why some callers
    // add 0.0 to the result or subtract from 0.0 before the call.
    return (scaled < 0 ? -std::floor(-scaled + 0.5 + 1e-9) : std::floor(scaled + 0.5 + 1e-9)) / 100.0;
}

// The points a sale wins, as Odoo 18's point of sale counts them and sends them to be recorded (pos_loyalty
// pos_order.js, pointsForPrograms): per rule, over the sale's lines that are not rewards, taxes included, before
// any reward; a rule whose minimum quantity or amount the lines miss gives nothing; a money rule gives its rate
// times the amount, rounded half up to 0.01.
double pointsWon(const Json& program, const Json& payloadLines, const Json& pricedLines) {
    double points = 0;
    for (const auto& rule : program.value("rules", Json::array())) {
        double qty = 0, incl = 0, excl = 0;
        // Payload and priced lines are paired by index. submitOrder() passes the payload without
        // rewards and the priced list with the reward lines at its end, so stopping at the shorter
        // of the two is what keeps the rewards out of the sums.
        for (size_t i = 0; i < payloadLines.size() && i < pricedLines.size(); ++i) {
            const Json& productId = payloadLines[i].value("product_id", Json(nullptr));
            const Json& products = rule.value("product_ids", Json::array());
            // A line counts for the rule when the rule is for all products or lists this one. A
            // product listed in two rules counts in both.
            if (rule.value("all_products", false) != true &&
                std::find(products.begin(), products.end(), productId) == products.end()) {
                continue;
            }
            qty += pricedLines[i]["qty"].get<double>();
            incl += pricedLines[i]["price_subtotal_incl"].get<double>();
            excl += pricedLines[i]["price_subtotal"].get<double>();
        }
        const double minimumAmount = rule.value("minimum_amount", 0.0);
        // Reaching the minimum exactly is enough. The tax mode decides which of the two sums is
        // compared with the minimum amount; the points of a money rule come from the sum with
        // taxes either way.
        if (minimumAmount > (rule.value("tax_mode", "incl") == "incl" ? incl : excl) ||
            qty < rule.value("minimum_qty", 0.0)) {
            continue;
        }
        const std::string mode = rule.value("mode", "");
        const double rate = rule.value("amount", 0.0);
        // With a rate of 0.1 and 19.99 of goods, a money rule gives 1.999, rounded to 2.00 points.
        // A unit rule multiplies by the quantity, an order rule gives its rate once, and an
        // unknown mode gives nothing.
        if (mode == "money") {
            points += floatRound(rate * incl, 0.01);
        } else if (mode == "unit") {
            points += rate * qty;
        } else if (mode == "order") {
            points += rate;
        }
    }
    return floatRound(points, 0.01);
}

// The width is a minimum: pad(42, 5) is "00042", while pad(123456, 5) stays "123456", so numbers
// that outgrow their width are not cut.
std::string pad(int64_t n, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(n));
    return buffer;
}

// Reads a keyword argument by name. The result refers into kwargs and lives as long as it does; a
// missing key, or kwargs that are no object, gives the shared null.
const Json& kw(const Json& kwargs, const char* key) {
    if (kwargs.is_object()) {
        auto it = kwargs.find(key);
        if (it != kwargs.end()) {
            return *it;
        }
    }
    return kNullJson;
}

// The positional counterpart of kw(): an index past the end gives the shared null, so optional
// arguments can be left out by the caller.
const Json& arg(const Json& args, size_t index) {
    return args.is_array() && index < args.size() ? args[index] : kNullJson;
}

// Accepts JSON integers alone. 3.0, "3", false and a missing argument end the call with
// BAD_REQUEST; "what" completes the message, as in "Invalid order id".
int64_t intArg(const Json& value, const char* what) {
    if (!value.is_number_integer()) {
        refuse("BAD_REQUEST", std::string("Invalid ") + what);
    }
    return value.get<int64_t>();
}

// Anything that isn't text reads as empty text. Odoo writes false for an empty field, so false and
// "" come out the same for the callers.
std::string textOf(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The fallback lets a caller choose how a missing number behaves: cashInOut() and refundOrder()
// pass -1, so that an amount or quantity that isn't a number fails their check for a positive one.
double numberOf(const Json& value, double fallback = 0) {
    return value.is_number() ? value.get<double>() : fallback;
}

// Something other than a list contains nothing, so a point of sale that has false in place of a
// list of allowed ids allows none of them.
bool contains(const Json& list, int64_t id) {
    if (!list.is_array()) {
        return false;
    }
    return std::any_of(list.begin(), list.end(), [&](const Json& v) { return v == id; });
}

// Case folding for the searches, in which the query and the field both go through here. A field
// that isn't text folds to an empty string, which doesn't contain a query of one character or
// more.
QString folded(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).toCaseFolded() : QString();
}

// A one-page PDF that every reader accepts, naming the invoice.
std::string minimalPdf(const std::string& title) {
    // The title goes between the parentheses of a PDF string as it is, so it must have no
    // backslash and no unbalanced parenthesis. invoicePdf() passes "Facture " and an invoice name
    // made of letters, digits and slashes.
    std::string stream = "BT /F1 18 Tf 72 720 Td (" + title + ") Tj ET";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The byte position where the object begins, taken before the object is appended; the
        // cross-reference table has to point exactly there. Text inserted later in front of an
        // object would make its offset wrong.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entries of the cross-reference table are 20 bytes each: ten digits, a space, five digits, a
    // space, a letter, a space and the line feed. The space before the line feed and the padding
    // to ten digits are therefore needed. Entry 0 heads the list of free objects, which is why the
    // count is one more than the number of objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        pdf += pad(static_cast<int64_t>(offset), 10) + " 00000 n \n";
    }
    // The number after startxref is the position of the table itself, which readers look up from
    // the end of the file.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    // Encoded as base64 because the PDF travels as a JSON string.
    return QByteArray::fromStdString(pdf).toBase64().toStdString();
}

// The part of a session record that clients get. The login counter, the opening and closing notes
// and the counted cash stay in the state. All members but stop_at must be present in the record,
// since they are read without a default.
Json sessionMap(const Json& s) {
    return Json{{"id", s["id"]},
                {"name", s["name"]},
                {"state", s["state"]},
                {"cash_register_balance_start", s["cash_register_balance_start"]},
                {"user_name", s["user_name"]},
                {"start_at", s["start_at"]},
                {"stop_at", s.value("stop_at", Json(false))},
                {"config_id", s["config_id"]}};
}

// The states of an order that has been paid. A draft, which is what resetToDraft() leaves, isn't
// one of them, so it can't be invoiced or refunded and stays out of the session report.
bool isDone(const Json& order) {
    const std::string state = order.value("state", "");
    return state == "paid" || state == "done" || state == "invoiced";
}

// A refund whatever its amount (the refund of a sale of 0,00 totals 0,00): made from a sale, taking back more than
// it sells, or, at 0,00, taking goods back without selling any.
bool isRefund(const Json& order) {
    if (order.value("refunded_order_id", Json(false)).is_number_integer()) {
        return true;
    }
    const double total = order.value("amount_total", 0.0);
    if (total != 0) {
        return total < 0;
    }
    // At 0,00 the quantities decide: lines of +1 and -1 are an exchange and count as a sale, a
    // single line of -1 is a refund, and an order without lines is a sale.
    bool returns = false;
    for (const auto& l : order.value("lines", Json::array())) {
        const double qty = l.value("qty", 0.0);
        if (qty > 0) {
            return false;
        }
        returns = returns || qty < 0;
    }
    return returns;
}

}  // namespace

FakeModule::FakeModule(const FakeDataSet& data, FakeStateStore& store, std::string db)
    : m_data(data), m_store(store), m_db(std::move(db)) {}

// Builds the error object of an Odoo answer. The code 100 changes the outer message to that of an
// expired session and nothing else. The debug text imitates a traceback and ends, as Python's do,
// with the exception name and the message.
Json FakeModule::odooError(const std::string& name, const std::string& message, int code) {
    return Json{{"code", code},
                {"message", code == 100 ? "Odoo Session Expired" : "Odoo Server Error"},
                {"data",
                 {{"name", name},
                  {"debug", "Traceback (most recent call last):\n  File \"odoo/http.py\", line 2137, in _serve_db\n" +
                                name + ": " + message + "\n"},
                  {"message", message},
                  {"arguments", Json::array({message})},
                  {"context", Json::object()}}}};
}

// Puts the code in front of the text, where a client can find it again: EMPTY_ORDER with "The
// order is empty." becomes "[CORVEL:EMPTY_ORDER] The order is empty.".
Json FakeModule::refusal(const std::string& code, const std::string& text) {
    return odooError("odoo.exceptions.UserError", "[CORVEL:" + code + "] " + text);
}

// UTC, in a form of fixed width that goes from the year down to the second, so comparing two such
// texts compares the times. loadProducts() relies on this when it compares write dates with
// "since".
std::string FakeModule::nowText() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Gives a section of the state that can be changed, creating it as a list or an object when it is
// null. The flag has no effect on a section that exists already, so callers have to agree on the
// kind of each name.
Json& FakeModule::section(const char* name, bool array) {
    Json& s = m_store.state()[name];
    if (s.is_null()) {
        s = array ? Json::array() : Json::object();
    }
    return s;
}

// The const form can't create the section and gives the shared null when it is missing. A loop
// over null runs zero times in this JSON library, which lets readers skip the check; those that
// use size() or look up a key check the type first.
const Json& FakeModule::section(const char* name) const {
    const Json& state = m_store.state();
    auto it = state.find(name);
    return it == state.end() ? kNullJson : *it;
}

void FakeModule::initialise(bool openSession) {
    Json& state = m_store.state();
    // Every section exists from the start, so that no later insertion moves a section a caller holds.
    for (const char* name : {"sessions", "orders", "sale_orders", "cash_moves", "partners_created", "products_created",
                             "deleted_lines", "pricing_mismatches"}) {
        section(name, true);
    }
    for (const char* name :
         {"terminal", "terminal_outcomes", "stock_sold", "loyalty_points", "pin_failures", "counters", "client_keys"}) {
        section(name, false);
    }
    // A state kept from an earlier run goes on as it was, with its sessions and orders. A store
    // that is fresh, or whose state has no seed yet, gets the first values below.
    if (!m_store.isFresh() && state.contains("seed")) {
        return;
    }
    state["seed"] = m_data.seed();
    state["size"] = m_data.productCount();
    section("sessions", true);
    section("orders", true);
    section("sale_orders", true);
    if (openSession) {
        // The ready-made session belongs to the point of sale 1, began two hours ago and has
        // 500.00 in the drawer, so tests can sell without opening one. Its login counter is 0, and
        // sessionLogin() hands out 1 first.
        const int64_t id = m_store.nextId("session");
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
        section("sessions", true)
            .push_back({{"id", id},
                        {"name", "POS/" + pad(id, 5)},
                        {"state", "opened"},
                        {"cash_register_balance_start", 500.0},
                        {"user_name", "Administrateur"},
                        {"start_at", start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
                        {"stop_at", false},
                        {"config_id", 1},
                        {"login_number", 0}});
    }
    m_store.save();
}

// Decides how the terminal will answer for a reference, or, with an empty reference, for all that
// have no outcome of their own ("*"). terminalStart() reads both. terminalStatus() reads again
// only the outcome set for the exact reference, so a change of "*" has no effect on payments
// already started.
void FakeModule::setTerminalOutcome(const std::string& reference, const std::string& outcome) {
    Json& outcomes = section("terminal_outcomes", false);
    outcomes[reference.empty() ? "*" : reference] = outcome;
    m_store.save();
}

// Runs one call and turns a refusal, or an error of the JSON library, into an answer with ok
// false. Answers come in two forms: a value in result, or ready JSON text in resultText, which the
// product and image loads fill because they are written by hand for size.
RpcAnswer FakeModule::call(const std::string& service, const std::string& method, const Json& args) {
    RpcAnswer answer;
    try {
        if (service == "common") {
            answer.result = common(method, args);
        } else if (service == "db") {
            if (method != "list") {
                fail("builtins.AttributeError", "db service has no method '" + method + "'");
            }
            answer.result = Json::array({m_db});
        } else if (service == "object") {
            if (method != "execute_kw") {
                fail("builtins.AttributeError", "object service has no method '" + method + "'");
            }
            answer.result = object(args, answer.resultText);
        } else {
            fail("builtins.KeyError", "No such service: " + service);
        }
    } catch (const ModuleRefusal& refusal) {
        answer.ok = false;
        answer.error = refusal.error;
    } catch (const Json::exception& e) {
        // Members of an unexpected type in the arguments end here when a handler has no check for
        // them, and are told as the TypeError that Python code would raise. State changed before
        // the throw stays changed in memory.
        answer.ok = false;
        answer.error = odooError("builtins.TypeError", e.what());
    }
    return answer;
}

Json FakeModule::common(const std::string& method, const Json& args) {
    if (method == "version") {
        return Json{{"server_version", "18.0+e"},
                    {"server_version_info", Json::array({18, 0, 0, "final", 0, "e"})},
                    {"server_serie", "18.0"},
                    {"protocol_version", 1}};
    }
    // Both names do the same here. A wrong database is an error, but a wrong login or password
    // answers false, as Odoo does, so a client has to look at the result and not only at the
    // absence of an error.
    if (method == "authenticate" || method == "login") {
        const std::string db = textOf(arg(args, 0));
        if (db != m_db) {
            fail("psycopg2.OperationalError",
                 "connection to server failed: FATAL:  database \"" + db + "\" does not exist");
        }
        const std::string login = textOf(arg(args, 1));
        const std::string secret = textOf(arg(args, 2));
        for (const auto& u : m_data.users()) {
            if (u.login == login && u.password == secret) {
                return u.uid;
            }
        }
        return false;
    }
    fail("builtins.AttributeError", "common service has no method '" + method + "'");
}

Json FakeModule::object(const Json& args, std::string& resultText) {
    // Five arguments are needed: database, user id, password, model and method. The positional and
    // the keyword arguments of the method come after them and may be missing.
    if (!args.is_array() || args.size() < 5) {
        fail("builtins.TypeError", "execute_kw() missing required positional arguments");
    }
    const std::string db = textOf(args[0]);
    if (db != m_db) {
        fail("psycopg2.OperationalError",
             "connection to server failed: FATAL:  database \"" + db + "\" does not exist");
    }
    // The password is checked again for each call, because nothing here remembers an earlier
    // login. An id that isn't an integer, an unknown user and a wrong password all give the same
    // AccessDenied.
    const FakeUser* user = args[1].is_number_integer() ? m_data.user(args[1].get<int64_t>()) : nullptr;
    if (!user || textOf(args[2]) != user->password) {
        fail("odoo.exceptions.AccessDenied", "Access Denied");
    }
    const std::string model = textOf(args[3]);
    const std::string method = textOf(args[4]);
    // A list or object of the wrong type is taken as empty, so the handlers can count on a list
    // and an object. These copies live until module() returns, which keeps the references from
    // arg() and kw() valid.
    const Json positional = args.size() > 5 && args[5].is_array() ? args[5] : Json::array();
    const Json kwargs = args.size() > 6 && args[6].is_object() ? args[6] : Json::object();
    // Category pictures are read through the plain model, as a client of Odoo would do, and so
    // don't pass the checks for the group and the point of sale that module() makes.
    if (model == "pos.category") {
        if (method != "search_read") {
            fail("builtins.AttributeError", "The method 'pos.category." + method + "' does not exist");
        }
        return categoryImages(positional);
    }
    if (model != kModel) {
        fail("odoo.exceptions.UserError", "Object " + model + " doesn't exist");
    }
    return module(method, *user, positional, kwargs, resultText);
}

Json FakeModule::module(const std::string& method, const FakeUser& user, const Json& args, const Json& kwargs,
                        std::string& resultText) {
    // Checked before anything else, so an unknown method is told as unknown even to a user without
    // rights. The end of this method relies on it too: what no branch has taken must be
    // terminal_payment_cancel. A new method needs an entry here and a branch below; without the
    // branch it would run as a cancel.
    static const std::set<std::string> known = {"get_server_info",
                                                "list_configs",
                                                "load_bootstrap",
                                                "load_products",
                                                "load_product_ids",
                                                "load_images",
                                                "load_stock",
                                                "load_partners",
                                                "session_login",
                                                "get_session_state",
                                                "open_session",
                                                "get_closing_data",
                                                "close_session",
                                                "session_report",
                                                "cash_in_out",
                                                "cash_move_status",
                                                "submit_order",
                                                "create_sale_order",
                                                "get_order_status",
                                                "sale_order_status",
                                                "list_orders",
                                                "get_order",
                                                "invoice_order",
                                                "reset_order_to_draft",
                                                "refund_order",
                                                "get_invoice_pdf",
                                                "employee_login",
                                                "search_partners",
                                                "create_partner",
                                                "create_product",
                                                "get_loyalty_balance",
                                                "log_deleted_lines",
                                                "terminal_payment_start",
                                                "terminal_payment_status",
                                                "terminal_payment_cancel",
                                                "terminal_payments_unused"};
    if (!known.count(method)) {
        fail("builtins.AttributeError", std::string("The method '") + kModel + "." + method + "' does not exist");
    }
    // Comes before the check of the user's group, so that a user who lacks it can still ask what
    // the server is and learn about the missing right.
    if (method == "get_server_info") {
        return serverInfo(user);
    }
    if (!user.posUser) {
        fail("odoo.exceptions.AccessError",
             "You are not allowed to access 'Corvel POS API' (corvel.pos.api) records.\n\nThis operation is allowed "
             "for the following groups:\n\t- Point of Sale/User\n\nContact your administrator to request access if "
             "necessary.");
    }
    if (method == "list_configs") {
        return listConfigs();
    }
    // From here on, the first argument of each method is the id of the point of sale. The
    // handlers' own arguments therefore start at index 1, as in arg(args, 1) for a session or an
    // order.
    const Json& config = m_data.config(intArg(arg(args, 0), "point of sale id"));
    if (config.is_null()) {
        refuse("CONFIG_NOT_FOUND", "Point of sale not found or not allowed.");
    }
    // Refused for all methods below. listConfigs() is reached earlier and still lists such a point
    // of sale, with its flag.
    if (!config["desktop_enabled"].get<bool>()) {
        refuse("DESKTOP_DISABLED", "The desktop application is disabled for this point of sale.");
    }
    if (method == "load_bootstrap")
        return bootstrap(config, user);
    if (method == "load_products") {
        // The text goes into resultText, and the null that is returned is only there to fill the
        // result.
        resultText = loadProducts(kwargs);
        return Json();
    }
    if (method == "load_product_ids")
        return loadProductIds();
    if (method == "load_images") {
        resultText = loadImages(arg(args, 1), kwargs);
        return Json();
    }
    if (method == "load_stock")
        return loadStock(kwargs);
    if (method == "load_partners")
        return loadPartners(kwargs);
    if (method == "session_login")
        return sessionLogin(config, args);
    if (method == "get_session_state") {
        // No open session is an ordinary answer here, told as false. A session in closing_control
        // is told as well, since openSessionOf() leaves out closed ones alone.
        const Json* s = openSessionOf(config["id"].get<int64_t>());
        return Json{{"session", s ? sessionMap(*s) : Json(false)}};
    }
    if (method == "open_session")
        return openSession(config, user, kwargs);
    if (method == "get_closing_data")
        return closingData(config, args);
    if (method == "close_session")
        return closeSession(config, args, kwargs);
    if (method == "session_report")
        return sessionReport(config, args, kwargs);
    if (method == "cash_in_out")
        return cashInOut(config, user, args, kwargs);
    if (method == "cash_move_status")
        return cashMoveStatus(config, args);
    if (method == "submit_order")
        return submitOrder(config, user, args);
    if (method == "create_sale_order")
        return createSaleOrder(config, user, args, kwargs);
    if (method == "get_order_status")
        return orderStatus(args);
    if (method == "sale_order_status")
        return saleOrderStatus(args);
    if (method == "list_orders")
        return listOrders(config, kwargs);
    if (method == "get_order") {
        const Json* order = orderById(intArg(arg(args, 1), "order id"));
        if (!order) {
            refuse("ORDER_NOT_FOUND", "Order not found.");
        }
        return *order;
    }
    if (method == "invoice_order")
        return invoiceOrder(args, kwargs);
    if (method == "reset_order_to_draft")
        return resetToDraft(args, kwargs);
    if (method == "refund_order")
        return refundOrder(config, user, args, kwargs);
    if (method == "get_invoice_pdf")
        return invoicePdf(args);
    if (method == "employee_login")
        return employeeLogin(config, kwargs);
    if (method == "search_partners")
        return searchPartners(args, kwargs);
    if (method == "create_partner")
        return createPartner(args, kwargs);
    if (method == "create_product")
        return createProduct(config, args, kwargs);
    if (method == "get_loyalty_balance")
        return loyaltyBalance(args);
    if (method == "log_deleted_lines")
        return logDeletedLines(args);
    if (method == "terminal_payment_start")
        return terminalStart(args);
    if (method == "terminal_payment_status")
        return terminalStatus(args);
    if (method == "terminal_payments_unused")
        return terminalPaymentsUnused(config);
    // Reached for terminal_payment_cancel, the one known name without a branch above.
    return terminalCancel(args);
}

// ---- reading -----------------------------------------------------------------------------------------------

Json FakeModule::serverInfo(const FakeUser& user) const {
    // is_pos_user is how a client learns that the user lacks the group, since this method answers
    // those users too.
    return Json{{"api_version", "1.2.0"},
                {"odoo_version", "18.0+e"},
                {"module", "corvel_pos_desktop"},
                {"server_time", nowText()},
                {"user",
                 {{"id", user.uid},
                  {"name", user.name},
                  {"login", user.login},
                  {"is_pos_user", user.posUser},
                  {"is_pos_manager", user.posManager},
                  {"has_email", user.login == "admin"}}}};
}

Json FakeModule::listConfigs() const {
    Json list = Json::array();
    for (const auto& c : m_data.configs()) {
        // Each point of sale is listed with its open session or false, and the name of the
        // session's user is empty when there is none.
        const Json* s = openSessionOf(c["id"].get<int64_t>());
        list.push_back({{"id", c["id"]},
                        {"name", c["name"]},
                        {"company_name", m_data.company()["name"]},
                        {"currency", m_data.currency()["name"]},
                        {"desktop_enabled", c["desktop_enabled"]},
                        {"session", s ? sessionMap(*s) : Json(false)},
                        {"session_user", s ? (*s)["user_name"] : Json("")}});
    }
    return list;
}

Json FakeModule::bootstrap(const Json& config, const FakeUser& user) const {
    Json methods = Json::array();
    for (const auto& m : m_data.paymentMethods()) {
        // Payment methods and employees are cut down to those of this point of sale. The taxes,
        // pricelists, fiscal positions and categories further down are sent whole.
        if (contains(config["payment_method_ids"], m["id"].get<int64_t>())) {
            methods.push_back(m);
        }
    }
    Json employees = Json::array();
    for (const auto& e : m_data.employees()) {
        if (contains(config["employee_ids"], e.id)) {
            // The PIN itself isn't sent, only whether there is one; the check is made by
            // employeeLogin().
            employees.push_back({{"id", e.id},
                                 {"name", e.name},
                                 {"role", e.role},
                                 {"has_pin", !e.pin.empty()},
                                 {"barcode", e.barcode}});
        }
    }
    Json openPrice = Json::array();
    for (const auto& id : config["corvel_open_price_product_ids"]) {
        // Ids become full product records, so the till gets them with the start-up data. An id
        // that no product has would leave a null in the list.
        openPrice.push_back(productRecordById(id.get<int64_t>()));
    }
    const Json* s = openSessionOf(config["id"].get<int64_t>());
    return Json{{"company", m_data.company()},
                {"currency", m_data.currency()},
                {"config", config},
                {"user",
                 {{"id", user.uid},
                  {"name", user.name},
                  {"is_pos_manager", user.posManager},
                  {"can_create_partner", true},
                  {"can_cash_move", user.posManager}}},
                {"payment_methods", methods},
                {"pricelists", m_data.pricelists()},
                {"pricelist_items", m_data.pricelistItems()},
                {"fiscal_positions", m_data.fiscalPositions()},
                {"taxes", m_data.taxes()},
                {"pos_categories", m_data.posCategories()},
                {"employees", employees},
                {"product_categories", m_data.productCategories()},
                {"cash_rounding", m_data.cashRounding()},
                {"session", s ? sessionMap(*s) : Json(false)},
                {"decimal_precision", {{"product_price", 2}}},
                {"loyalty", m_data.loyalty()},
                {"barcode_nomenclature", m_data.barcodeNomenclature()},
                {"open_price_products", openPrice},
                {"server_time", nowText()}};
}

// Looks among the generated products first, then among those made by createProduct(). Neither
// gives null, which priceLines() turns into PRODUCT_UNAVAILABLE.
Json FakeModule::productRecordById(int64_t id) const {
    if (const FakeProduct* p = m_data.product(id)) {
        return FakeDataSet::productRecord(*p);
    }
    const Json& created = section("products_created");
    if (created.is_array()) {
        for (const auto& r : created) {
            if (r["id"] == id) {
                return r;
            }
        }
    }
    return nullptr;
}

std::string FakeModule::loadProducts(const Json& kwargs) const {
    // Taken before a record is read. A client that sends this time as its next "since" then gets
    // what is written from now on; as the comparison includes equal times, a change within the
    // same second is sent twice rather than missed.
    const std::string serverTime = nowText();
    // A negative offset counts as 0. The limit is 500 when it isn't given and is kept between 1
    // and 5000, so a page moves forward by at least one record.
    const int64_t offset =
        std::max<int64_t>(0, kw(kwargs, "offset").is_number_integer() ? kw(kwargs, "offset").get<int64_t>() : 0);
    const int64_t limit = std::clamp<int64_t>(
        kw(kwargs, "limit").is_number_integer() ? kw(kwargs, "limit").get<int64_t>() : 500, 1, 5000);
    const std::string since = textOf(kw(kwargs, "since"));
    const auto& products = m_data.products();
    const Json& created = section("products_created");
    const int64_t createdCount = created.is_array() ? static_cast<int64_t>(created.size()) : 0;
    const auto generated = static_cast<int64_t>(products.size());

    // The answer as Json would write it: {"records":[...],"total":...,"next_offset":...,"server_time":...}.
    std::string answer = "{\"records\":[";
    // A guess of 512 bytes a record for at most 500 records, to spare the string most of its
    // growth. A longer answer still fits, as the string grows on demand.
    answer.reserve(static_cast<size_t>(std::min<int64_t>(limit, 500)) * 512);
    bool first = true;
    const auto add = [&](const std::string& record) {
        if (!first) {
            answer += ',';
        }
        first = false;
        answer += record;
    };
    int64_t total = 0;
    if (since.empty()) {
        // Generated and created products are numbered as one list. With 1000 generated and 3
        // created ones, the index 1001 is the created product 1, and a page may run from one group
        // into the other.
        total = generated + createdCount;
        for (int64_t i = offset; i < std::min(total, offset + limit); ++i) {
            add(i < generated ? m_data.productText(static_cast<size_t>(i))
                              : created[static_cast<size_t>(i - generated)].dump());
        }
    } else {
        // With "since" the positions count matches, so the whole list has to be gone through even
        // after the page is full, or the total would be too small. With an offset of 2 and a limit
        // of 2, the matches numbered 2 and 3 are written and the others only counted.
        for (size_t i = 0; i < products.size(); ++i) {
            if (products[i].writeDate >= since) {
                if (total >= offset && total < offset + limit) {
                    add(m_data.productText(i));
                }
                ++total;
            }
        }
        for (int64_t i = 0; i < createdCount; ++i) {
            if (textOf(created[static_cast<size_t>(i)]["write_date"]) >= since) {
                if (total >= offset && total < offset + limit) {
                    add(created[static_cast<size_t>(i)].dump());
                }
                ++total;
            }
        }
    }
    answer += "],\"total\":" + std::to_string(total);
    // The next page starts where this one ends, and false tells the client to stop. With an offset
    // of 500, a limit of 500 and a total of 1000, the sum isn't below the total, so no empty page
    // is asked for.
    answer += ",\"next_offset\":" + (offset + limit < total ? std::to_string(offset + limit) : std::string("false"));
    answer += ",\"server_time\":" + Json(serverTime).dump() + '}';
    return answer;
}

Json FakeModule::loadProductIds() const {
    Json ids = Json::array();
    for (const auto& p : m_data.products()) {
        // Same order as the pages of loadProducts(): generated products first, then those created
        // since.
        ids.push_back(p.id);
    }
    const Json& created = section("products_created");
    if (created.is_array()) {
        for (const auto& r : created) {
            ids.push_back(r["id"]);
        }
    }
    return ids;
}

std::string FakeModule::loadImages(const Json& ids, const Json& kwargs) const {
    const int size = kw(kwargs, "size").is_number_integer() ? kw(kwargs, "size").get<int>() : 128;
    if (!ids.is_array()) {
        refuse("BAD_REQUEST", "Invalid product ids");
    }
    // The answer as Json would write it: [{"id":...,"image":"..." or false},...], each picture written once.
    std::string list = "[";
    for (const auto& id : ids) {
        if (!id.is_number_integer()) {
            // An entry that isn't an integer leaves no trace in the answer, while an unknown id
            // gets an entry with false. A client should therefore match by id and not by position.
            continue;
        }
        const FakeProduct* p = m_data.product(id.get<int64_t>());
        // Longer than the opening bracket means that an entry has been written, so a comma is due.
        // Testing the length rather than the index keeps this right when the first ids were
        // skipped.
        if (list.size() > 1) {
            list += ',';
        }
        list += "{\"id\":" + id.dump() + ",\"image\":";
        if (p && p->hasImage) {
            // Inserted as it stands, so it has to be a JSON string with its quotes. A created
            // product isn't found in the generated data and so answers false.
            list += m_data.imageText(p->id, size);
        } else {
            list += "false";
        }
        list += '}';
    }
    list += ']';
    return list;
}

// What applyEffects() has added up for a product: sales raise it, while refunds and sales put back
// to draft lower it. A product that was never sold has no entry and counts as 0.
double FakeModule::stockSold(int64_t productId) const {
    const Json& sold = section("stock_sold");
    const std::string key = std::to_string(productId);
    return sold.is_object() && sold.contains(key) ? sold[key].get<double>() : 0.0;
}

Json FakeModule::loadStock(const Json& kwargs) const {
    const std::string serverTime = nowText();
    const int64_t offset =
        kw(kwargs, "offset").is_number_integer() ? std::max<int64_t>(0, kw(kwargs, "offset").get<int64_t>()) : 0;
    const int64_t limit = std::clamp<int64_t>(
        kw(kwargs, "limit").is_number_integer() ? kw(kwargs, "limit").get<int64_t>() : 1000, 1, 10000);
    std::vector<const FakeProduct*> selected;
    const Json& ids = kw(kwargs, "product_ids");
    // With a list of ids, those that are storable are answered in the order asked; without one,
    // all storable products. Unknown ids and products without stock are left out silently, and the
    // paging below counts what remains.
    if (ids.is_array()) {
        for (const auto& id : ids) {
            const FakeProduct* p = id.is_number_integer() ? m_data.product(id.get<int64_t>()) : nullptr;
            if (p && p->isStorable) {
                selected.push_back(p);
            }
        }
    } else {
        for (const auto& p : m_data.products()) {
            if (p.isStorable) {
                selected.push_back(&p);
            }
        }
    }
    const int64_t total = static_cast<int64_t>(selected.size());
    Json records = Json::array();
    for (int64_t i = offset; i < std::min(total, offset + limit); ++i) {
        const FakeProduct* p = selected[static_cast<size_t>(i)];
        // The stock at the start less what was sold. The other two figures are shifted by the id
        // so that they can be told apart in most cases: with 20 on hand, product 7 shows 23
        // virtual (7 % 4 is 3) and 19 free (7 % 3 is 1).
        const double onHand = p->stockOnHand - stockSold(p->id);
        records.push_back({{"id", p->id},
                           {"qty_available", onHand},
                           {"virtual_available", onHand + static_cast<double>(p->id % 4)},
                           {"free_qty", onHand - static_cast<double>(p->id % 3)}});
    }
    return Json{{"records", std::move(records)},
                {"total", total},
                {"next_offset", offset + limit < total ? Json(offset + limit) : Json(false)},
                {"server_time", serverTime}};
}

// The pointer leads into the generated data or into the section of created customers. In the
// second case it must not be kept over a call that adds a customer, since the list may move.
const Json* FakeModule::partner(int64_t id) const {
    for (const auto& p : m_data.partners()) {
        if (p.record["id"] == id) {
            return &p.record;
        }
    }
    const Json& created = section("partners_created");
    if (created.is_array()) {
        for (const auto& r : created) {
            if (r["id"] == id) {
                return &r;
            }
        }
    }
    return nullptr;
}

Json FakeModule::loadPartners(const Json& kwargs) const {
    const int64_t limit = kw(kwargs, "limit").is_number_integer() ? kw(kwargs, "limit").get<int64_t>() : 500;
    const Json& ids = kw(kwargs, "partner_ids");
    Json list = Json::array();
    auto take = [&](const Json& r) {
        // The limit counts the customers taken, not those looked at. Without a list of ids, all
        // qualify until 500 are taken, or as many as the limit says.
        if (static_cast<int64_t>(list.size()) < limit && (!ids.is_array() || contains(ids, r["id"].get<int64_t>()))) {
            list.push_back(r);
        }
    };
    for (const auto& p : m_data.partners()) {
        take(p.record);
    }
    const Json& created = section("partners_created");
    if (created.is_array()) {
        for (const auto& r : created) {
            take(r);
        }
    }
    return list;
}

Json FakeModule::categoryImages(const Json& args) const {
    // [[["id", "in", [ids]]]]
    std::vector<int64_t> ids;
    const Json& domain = arg(args, 0);
    if (domain.is_array()) {
        for (const auto& term : domain) {
            // Terms on other fields are passed over, and the operator isn't looked at. A domain
            // without a list of ids leaves the list empty, which selects no category rather than
            // all.
            if (term.is_array() && term.size() == 3 && term[0] == "id" && term[2].is_array()) {
                for (const auto& id : term[2]) {
                    if (id.is_number_integer()) {
                        ids.push_back(id.get<int64_t>());
                    }
                }
            }
        }
    }
    Json list = Json::array();
    for (const auto& c : m_data.posCategories()) {
        const int64_t id = c["id"].get<int64_t>();
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            const std::string image = m_data.categoryImage(id);
            list.push_back({{"id", id}, {"image_128", image.empty() ? Json(false) : Json(image)}});
        }
    }
    return list;
}

// ---- sessions ----------------------------------------------------------------------------------------------

Json* FakeModule::openSessionOf(int64_t configId) {
    // Searched from the newest session back. Whatever isn't closed counts, closing_control too, so
    // callers that need an opened session have to look at the state themselves. The store is told
    // of the record before the pointer is handed out, as the caller may change the session through
    // it.
    Json& sessions = section("sessions", true);
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
        if ((*it)["config_id"] == configId && (*it)["state"] != "closed") {
            m_store.touched(*it);
            return &*it;
        }
    }
    return nullptr;
}

const Json* FakeModule::openSessionOf(int64_t configId) const {
    // Shares the search of the other form. The cast is undone by the return type, so readers get a
    // session they can't change.
    return const_cast<FakeModule*>(this)->openSessionOf(configId);
}

Json* FakeModule::sessionById(int64_t id) {
    // Finds closed sessions too, unlike openSessionOf(). The pointer leads into the list and lasts
    // until a session is added.
    for (auto& s : section("sessions", true)) {
        if (s["id"] == id) {
            m_store.touched(s);
            return &s;
        }
    }
    return nullptr;
}

const Json* FakeModule::sessionById(int64_t id) const {
    return const_cast<FakeModule*>(this)->sessionById(id);
}

// Hands out the next login number of a session, starting at 1. Tills send it back with their
// sales, where it becomes the middle part of the reference, so two tills that number their sales
// from 1 in the same session still get different references. Sessions of another point of sale are
// told as not found.
Json FakeModule::sessionLogin(const Json& config, const Json& args) {
    Json* s = sessionById(intArg(arg(args, 1), "session id"));
    if (!s || (*s)["config_id"] != config["id"]) {
        refuse("SESSION_NOT_FOUND", "Session not found for this point of sale.");
    }
    if ((*s)["state"] == "closed") {
        refuse("SESSION_CLOSED", "The session is already closed.");
    }
    if ((*s)["state"] == "closing_control") {
        refuse("SESSION_CLOSING", "The session is being closed.");
    }
    const int64_t number = (*s).value("login_number", 0) + 1;
    (*s)["login_number"] = number;
    m_store.save();
    return Json{{"login_number", number}};
}

Json FakeModule::openSession(const Json& config, const FakeUser& user, const Json& kwargs) {
    const int64_t configId = config["id"].get<int64_t>();
    Json* s = openSessionOf(configId);
    if (s && (*s)["state"] == "closing_control") {
        refuse("SESSION_CLOSING", "The session is being closed.");
    }
    // Opening twice is harmless: the session that is open is answered as it is, and the opening
    // cash of the second call isn't used.
    if (s && (*s)["state"] == "opened") {
        return sessionMap(*s);
    }
    const double opening = numberOf(kw(kwargs, "opening_cash"));
    if (opening < 0) {
        refuse("VALIDATION", "The opening cash cannot be negative.");
    }
    // A session that exists but is in neither of the two states above is opened in place and keeps
    // its id and start time. Otherwise a new one is made.
    if (s) {
        (*s)["state"] = "opened";
        (*s)["cash_register_balance_start"] = opening;
    } else {
        const int64_t id = m_store.nextId("session");
        section("sessions", true)
            .push_back({{"id", id},
                        {"name", "POS/" + pad(id, 5)},
                        {"state", "opened"},
                        {"cash_register_balance_start", opening},
                        {"user_name", employeeName(kw(kwargs, "employee_id"), user)},
                        {"start_at", nowText()},
                        {"stop_at", false},
                        {"config_id", configId},
                        {"login_number", 0},
                        {"opening_notes", textOf(kw(kwargs, "notes"))}});
        // Taken after the insertion, because adding to the list may move the records. The answer
        // below then reads the new session.
        s = &section("sessions", true).back();
    }
    m_store.save();
    return sessionMap(*s);
}

// Adds up a session from its orders and cash moves, changing nothing. closeSession() takes the
// expected cash from here and sessionReport() its cash part, so both agree. It also works on a
// closed session.
Json FakeModule::closingData(const Json& config, const Json& args) const {
    const Json* s = sessionById(intArg(arg(args, 1), "session id"));
    if (!s || (*s)["config_id"] != config["id"]) {
        refuse("SESSION_NOT_FOUND", "Session not found for this point of sale.");
    }
    const int64_t sessionId = (*s)["id"].get<int64_t>();
    double cash = 0;
    int count = 0;
    double amount = 0;
    int drafts = 0;
    std::map<int64_t, std::pair<int, double>> byMethod;
    for (const auto& o : section("orders")) {
        if (o["session_id"] != sessionId) {
            continue;
        }
        // Drafts are counted apart and leave no trace in the sums: their payments were taken back
        // by resetToDraft() and may change before the sale is sent again.
        if (o["state"] == "draft") {
            ++drafts;
            continue;
        }
        ++count;
        amount += o["amount_total"].get<double>();
        for (const auto& p : o["payments"]) {
            const int64_t method = p["payment_method_id"].get<int64_t>();
            // Method 1 is cash, and the change is stored as a negative payment of that method. A
            // note of 50.00 with 17.60 of change thus adds 32.40 to the drawer. A refund paid in
            // cash is negative as well and lowers it.
            if (method == 1) {
                cash += p["amount"].get<double>();
            } else if (!p.value("is_change", false)) {
                byMethod[method].first += 1;
                byMethod[method].second += p["amount"].get<double>();
            }
        }
    }
    Json moves = Json::array();
    double moved = 0;
    const Json& cashMoves = section("cash_moves");
    if (cashMoves.is_array()) {
        for (const auto& m : cashMoves) {
            // The amounts carry their sign since cashInOut(): money put in is positive, money
            // taken out negative, so a plain sum gives the net movement.
            if (m["session_id"] == sessionId) {
                moves.push_back({{"name", m["reason"]}, {"amount", m["amount"]}});
                moved += m["amount"].get<double>();
            }
        }
    }
    const double opening = (*s)["cash_register_balance_start"].get<double>();
    Json nonCash = Json::array();
    // Goes through the payment methods of the data and not through those used, so a method without
    // payments is listed with 0 and a client can show it for counting.
    for (const auto& m : m_data.paymentMethods()) {
        const int64_t id = m["id"].get<int64_t>();
        if (id == 1) {
            continue;
        }
        const auto it = byMethod.find(id);
        nonCash.push_back({{"id", id},
                           {"name", m["name"]},
                           {"number", it == byMethod.end() ? 0 : it->second.first},
                           {"amount", money(it == byMethod.end() ? 0.0 : it->second.second)},
                           {"type", m["type"]}});
    }
    // The expected cash is the opening, the cash payments and the moves: 500.00 with 32.40 of
    // sales and 20.00 taken out is 512.40. It is rounded once, at the end, from the unrounded
    // sums.
    return Json{{"orders_details", {{"quantity", count}, {"amount", money(amount)}}},
                {"draft_order_count", drafts},
                {"default_cash_details",
                 {{"name", "Espèces"},
                  {"opening", opening},
                  {"payment_amount", money(cash)},
                  {"moves", moves},
                  {"amount", money(opening + cash + moved)}}},
                {"non_cash_payment_methods", nonCash}};
}

Json FakeModule::closeSession(const Json& config, const Json& args, const Json& kwargs) {
    Json* s = sessionById(intArg(arg(args, 1), "session id"));
    if (!s || (*s)["config_id"] != config["id"]) {
        refuse("SESSION_NOT_FOUND", "Session not found for this point of sale.");
    }
    if ((*s)["state"] == "closed") {
        refuse("SESSION_CLOSED", "The session is already closed.");
    }
    const Json& employeeId = kw(kwargs, "employee_id");
    // The role is checked when the call names an employee and the point of sale asks for a
    // manager. An unknown employee is refused like one who is no manager.
    if (employeeId.is_number_integer() && config["corvel_close_requires_manager"] == true) {
        const FakeEmployee* e = m_data.employee(employeeId.get<int64_t>());
        if (!e || e->role != "manager") {
            refuse("MANAGER_REQUIRED", "Only a manager can do this.");
        }
    }
    // Must be the value true itself; 1 or "true" isn't taken as a confirmation.
    if (kw(kwargs, "confirm") != true) {
        refuse("CONFIRMATION_REQUIRED", "Confirmation required.");
    }
    const Json data = closingData(config, args);
    // Told as an unsuccessful answer with a title and a message to show, not as an error. The
    // session has not been touched yet and stays open.
    if (data["draft_order_count"].get<int>() > 0) {
        return Json{{"successful", false},
                    {"title", "Commandes en brouillon"},
                    {"message", "La session contient " + std::to_string(data["draft_order_count"].get<int>()) +
                                    " commande(s) en brouillon : validez-les ou annulez-les avant la clôture."}};
    }
    const double expected = data["default_cash_details"]["amount"].get<double>();
    // The count is optional. Without it null is stored, which sessionReport() tells apart from a
    // count of 0.00.
    const Json& counted = kw(kwargs, "counted_cash");
    (*s)["state"] = "closed";
    (*s)["stop_at"] = nowText();
    (*s)["cash_expected"] = expected;
    (*s)["cash_counted"] = counted.is_number() ? Json(counted.get<double>()) : Json(nullptr);
    (*s)["closing_notes"] = textOf(kw(kwargs, "notes"));
    (*s)["bank_differences"] =
        kw(kwargs, "bank_differences").is_object() ? kw(kwargs, "bank_differences") : Json::object();
    m_store.save();
    // Counted less expected, so missing money is negative: 510.00 in a drawer that should hold
    // 512.40 gives -2.40. Without a count there is no difference to tell and 0.00 is answered.
    return Json{{"successful", true},
                {"session", sessionMap(*s)},
                {"cash_difference", counted.is_number() ? money(counted.get<double>() - expected) : 0.0}};
}

// Builds the printed report of a session, open or closed. The sums come from the paid orders, the
// cash part from closingData(), and the count from what closeSession() stored.
Json FakeModule::sessionReport(const Json& config, const Json& args, const Json& kwargs) const {
    const Json* s = sessionById(intArg(arg(args, 1), "session id"));
    if (!s || (*s)["config_id"] != config["id"]) {
        refuse("SESSION_NOT_FOUND", "Session not found for this point of sale.");
    }
    const bool details = kw(kwargs, "details") == true;
    const int64_t sessionId = (*s)["id"].get<int64_t>();
    int orders = 0, sales = 0, refunds = 0, invoices = 0;
    double salesTotal = 0, refundsTotal = 0, discount = 0, untaxed = 0, tax = 0, rounding = 0;
    std::map<std::string, std::pair<int, double>> payments;
    std::map<std::string, Json> sold, returned;
    for (const auto& o : section("orders")) {
        if (o["session_id"] != sessionId || !isDone(o)) {
            continue;
        }
        ++orders;
        const double total = o["amount_total"].get<double>();
        // isRefund() decides and not the sign alone, because the refund of a sale of 0,00 also
        // totals 0,00. The two sums stay apart, and the refunds' one is negative or zero in the
        // usual case.
        if (isRefund(o)) {
            ++refunds;
            refundsTotal += total;
        } else {
            ++sales;
            salesTotal += total;
        }
        if (o["is_invoiced"] == true) {
            ++invoices;
        }
        untaxed += o["amount_untaxed"].get<double>();
        tax += o["amount_tax"].get<double>();
        // What cash rounding took or gave: the session books it apart from the sales (pos.session, rounding
        // difference), so the payments are the net and it.
        rounding += o.value("amount_paid", total) - total;
        // Payments are gathered by the name stored with them. A change entry lowers the amount
        // without adding to the count: 50.00 given and 17.60 returned under one name is one
        // payment of 32.40.
        for (const auto& p : o["payments"]) {
            auto& entry = payments[p["name"].get<std::string>()];
            entry.first += p.value("is_change", false) ? 0 : 1;
            entry.second += p["amount"].get<double>();
        }
        for (const auto& l : o["lines"]) {
            const double qty = l["qty"].get<double>();
            // The value of the discounts at the unit price: three pieces at 10.00 with 10 % give
            // 3.00. The quantity of a returned line is negative, so its discount is taken off the
            // sum again.
            discount += l["price_unit"].get<double>() * qty * l.value("discount", 0.0) / 100.0;
            // A reward is no article sold or returned: it lowered the sale's total and comes back with the goods.
            if (l.value("is_reward_line", false) == true)
                continue;
            // The sign of the quantity picks the table, so an exchange within one order shows up
            // in both. The values are stored without sign, since the table already tells the
            // direction.
            auto& table = qty < 0 ? returned : sold;
            const std::string key = std::to_string(l["product_id"].get<int64_t>());
            Json& row = table[key];
            // The first line met for a product gives the row its code and name, and later lines
            // add to the figures. The key is the id as text, so the rows come out in the order of
            // text: "10" stands before "9".
            if (row.is_null()) {
                row = {{"code", l.value("default_code", "")}, {"name", l["name"]}, {"qty", 0.0}, {"amount", 0.0}};
            }
            row["qty"] = row["qty"].get<double>() + std::fabs(qty);
            row["amount"] = money(row["amount"].get<double>() + std::fabs(l["price_subtotal_incl"].get<double>()));
        }
    }
    Json paymentList = Json::array();
    for (const auto& [name, entry] : payments) {
        paymentList.push_back({{"name", name}, {"count", entry.first}, {"amount", money(entry.second)}});
    }
    // Called with the same arguments, so it finds the same session. Its cash figures come from
    // orders that aren't drafts, while the sums above come from paid ones.
    const Json closing = closingData(config, args);
    const Json& cashDetails = closing["default_cash_details"];
    Json moves = Json::array();
    for (const auto& m : cashDetails["moves"]) {
        moves.push_back(m);
    }
    // Absent until the session is closed, and null when it was closed without a count. In both
    // cases the report shows 0.00 as counted and no difference.
    const Json counted = s->value("cash_counted", Json(nullptr));
    // The net is a sum because refunds are stored as negative totals: 1200.00 of sales and -50.00
    // of refunds make 1150.00.
    Json report = {{"session_name", (*s)["name"]},
                   {"config_name", config["name"]},
                   {"user_name", (*s)["user_name"]},
                   {"state", (*s)["state"]},
                   {"details", details},
                   {"offline", false},
                   {"start_at", (*s)["start_at"]},
                   {"stop_at", s->value("stop_at", Json(false))},
                   {"printed_at", nowText()},
                   {"order_count", orders},
                   {"sale_count", sales},
                   {"refund_count", refunds},
                   {"invoice_count", invoices},
                   {"sales_total", money(salesTotal)},
                   {"refunds_total", money(refundsTotal)},
                   {"discount_total", money(discount)},
                   {"untaxed_total", money(untaxed)},
                   {"tax_total", money(tax)},
                   {"net_total", money(salesTotal + refundsTotal)},
                   {"rounding_total", money(rounding) + 0.0},  // never -0,00
                   {"currency", m_data.currency()},
                   {"payments", paymentList},
                   {"cash",
                    {{"control", config["cash_control"]},
                     {"opening", cashDetails["opening"]},
                     {"expected", cashDetails["amount"]},
                     {"counted", counted.is_number() ? counted : Json(0.0)},
                     {"difference",
                      counted.is_number() ? money(counted.get<double>() - cashDetails["amount"].get<double>()) : 0.0},
                     {"moves", moves},
                     {"moves_unknown", false}}}};
    if (details) {
        Json soldList = Json::array(), returnedList = Json::array();
        for (auto& [k, v] : sold)
            soldList.push_back(v);
        for (auto& [k, v] : returned)
            returnedList.push_back(v);
        report["products_sold"] = soldList;
        report["products_returned"] = returnedList;
    }
    return report;
}

namespace {

// The record an earlier call made under the client's key ("uuid" keyword), if any: a call sent again under its key
// answers that record, marked duplicate, and makes nothing new.
const Json* madeUnder(const Json& records, const Json& key) {
    // An empty key counts as no key, so that calls without one don't find each other's records. A
    // record without a key reads as null here and can't equal a text.
    if (!key.is_string() || key.get<std::string>().empty() || !records.is_array()) {
        return nullptr;
    }
    for (const auto& r : records) {
        if (r.value("uuid", Json()) == key) {
            return &r;
        }
    }
    return nullptr;
}

// The short form of a cash move, shared by the call that records it and the one that asks about
// it, which add "duplicate" or "exists" themselves. A move made without a key tells false for its
// uuid.
Json moveAnswer(const Json& move) {
    return Json{{"id", move["id"]},
                {"uuid", move.value("uuid", Json(false))},
                {"session_id", move["session_id"]},
                {"amount", move["amount"]}};
}

}  // namespace

Json FakeModule::cashInOut(const Json& config, const FakeUser& user, const Json& args, const Json& kwargs) {
    // The right comes from the Odoo user and not from the employee at the till, whose id is only
    // stored with the move.
    if (!user.posManager) {
        refuse("CASH_MOVE_FORBIDDEN", "Your Odoo user is not allowed to record cash moves.");
    }
    Json* s = sessionById(intArg(arg(args, 1), "session id"));
    if (!s || (*s)["config_id"] != config["id"]) {
        refuse("SESSION_NOT_FOUND", "Session not found for this point of sale.");
    }
    // Looked up before the session's state is checked. A till that never got the answer and asks
    // again after the session was closed is still told that its move was recorded.
    const Json& key = kw(kwargs, "uuid");
    if (const Json* earlier = madeUnder(section("cash_moves"), key)) {
        // The same key on another session can't be the same move, so it is refused instead of
        // answered.
        if ((*earlier)["session_id"] != (*s)["id"]) {
            refuse("UUID_CONFLICT", "Cash move identifier already used.");
        }
        Json answer = moveAnswer(*earlier);
        answer["duplicate"] = true;
        return answer;
    }
    if ((*s)["state"] != "opened") {
        refuse("SESSION_NOT_OPEN", "The session is not open.");
    }
    const std::string type = textOf(arg(args, 2));
    const double amount = numberOf(arg(args, 3), -1);
    // The condition is written as "not above 0", so a NaN is refused too. An amount that isn't a
    // number has become -1 and fails here as well.
    if ((type != "in" && type != "out") || !(amount > 0)) {
        refuse("VALIDATION", "A cash move needs the type in or out and a positive amount.");
    }
    const int64_t id = m_store.nextId("cash_move");
    // The sign carries the direction: 20.00 taken out is stored as -20.00, which closingData()
    // adds up without looking at the type.
    const double signedAmount = type == "in" ? amount : -amount;
    Json move = {{"id", id},
                 {"session_id", (*s)["id"]},
                 {"type", type},
                 {"amount", signedAmount},
                 {"reason", textOf(arg(args, 4))},
                 {"employee_id", kw(kwargs, "employee_id")},
                 {"date", nowText()}};
    // The key is stored when there is one, and moveAnswer() fills in false otherwise.
    if (key.is_string() && !key.get<std::string>().empty()) {
        move["uuid"] = key;
    }
    section("cash_moves", true).push_back(move);
    m_store.save();
    Json answer = moveAnswer(move);
    answer["duplicate"] = false;
    return answer;
}

Json FakeModule::cashMoveStatus(const Json& config, const Json& args) const {
    // Lets a till that lost the answer of cashInOut() find out whether its move was recorded.
    const Json* move = madeUnder(section("cash_moves"), arg(args, 1));
    if (!move) {
        return Json{{"exists", false}};
    }
    const Json* s = sessionById((*move)["session_id"].get<int64_t>());
    // A move found under the key but made in a session of another point of sale is told as not
    // existing, so nothing about it gets out.
    if (!s || (*s)["config_id"] != config["id"]) {
        return Json{{"exists", false}};
    }
    Json answer = moveAnswer(*move);
    answer["exists"] = true;
    return answer;
}

// ---- orders ------------------------------------------------------------------------------------------------

Json* FakeModule::orderById(int64_t id) {
    // The pointer leads into the list of orders, and adding an order may move the list. A caller
    // must therefore be done with it before it inserts, as refundOrder() is.
    for (auto& o : section("orders", true)) {
        if (o["id"] == id) {
            m_store.touched(o);
            return &o;
        }
    }
    return nullptr;
}

Json* FakeModule::orderByUuid(const std::string& uuid) {
    // Finds orders in any state, drafts included. submitOrder() depends on that to replace a sale
    // that was put back to draft.
    for (auto& o : section("orders", true)) {
        if (o["uuid"] == uuid) {
            m_store.touched(o);
            return &o;
        }
    }
    return nullptr;
}

double FakeModule::loyaltyPoints(int64_t partnerId) const {
    // The section holds what the orders since the start have won and spent, as one figure for each
    // customer that can be negative.
    const Json& deltas = section("loyalty_points");
    const std::string key = std::to_string(partnerId);
    const double delta = deltas.is_object() && deltas.contains(key) ? deltas[key].get<double>() : 0.0;
    // The demonstration shop's customers come with a history of points; a customer created since starts with none.
    const bool seeded = std::any_of(m_data.partners().begin(), m_data.partners().end(),
                                    [partnerId](const auto& p) { return p.record["id"] == partnerId; });
    // The history is worked out from the id, so it is the same in each run: customer 12 starts
    // with 444 % 400, which is 44 points.
    return (seeded ? static_cast<double>((partnerId * 37) % 400) : 0.0) + delta;
}

// The name printed as cashier. Without an employee, or with an id that isn't known, it is the name
// of the Odoo user who made the call.
std::string FakeModule::employeeName(const Json& employeeId, const FakeUser& user) const {
    if (employeeId.is_number_integer()) {
        if (const FakeEmployee* e = m_data.employee(employeeId.get<int64_t>())) {
            return e->name;
        }
    }
    return user.name;
}

// Turns the lines of a payload into stored lines with prices, taxes and totals. The lists toPrice,
// products, taxIdsOf and taxesMapped, and the lines returned, keep the order of the payload;
// callers use this to mark reward lines and to link refund lines by index. A sign of -1 turns the
// quantities around for a refund, while the unit prices keep their sign, so a returned reward line
// comes out positive.
Json FakeModule::priceLines(const Json& payloadLines, const Json& fiscalPosition, double sign) const {
    std::vector<FakeTaxPricing::Line> toPrice;
    std::vector<Json> products, taxIdsOf;
    std::vector<bool> taxesMapped;
    for (const auto& in : payloadLines) {
        if (!in.is_object()) {
            refuse("VALIDATION", "Invalid order line.");
        }
        const int64_t productId =
            in.value("product_id", Json(0)).is_number_integer() ? in["product_id"].get<int64_t>() : 0;
        Json product = productRecordById(productId);
        if (product.is_null()) {
            refuse("PRODUCT_UNAVAILABLE", "A product is no longer available for sale.");
        }
        // The till's price wins over the list price, which is used when none is sent. This lets a
        // price typed by hand, or one from a pricelist, through unchecked; submitOrder() compares
        // the total instead.
        const double priceUnit = in.contains("price_unit") && in["price_unit"].is_number()
                                     ? in["price_unit"].get<double>()
                                     : product["lst_price"].get<double>();
        // The stored line keeps these ids as they were before the fiscal position. A refund can
        // then send them through here again, with the same fiscal position, and reach the same
        // taxes.
        const Json taxIds = in.contains("tax_ids") ? in["tax_ids"] : product["taxes_id"];
        // A reward line carries the taxes it is priced with: mapping them again would map a group's child.
        const bool mapped = in.value("taxes_mapped", false) == true;
        toPrice.push_back(
            {priceUnit, sign * numberOf(in.value("qty", Json(nullptr)), 0), numberOf(in.value("discount", Json(0)), 0),
             mapped ? taxIds.get<std::vector<int64_t>>() : FakeTaxPricing::mapped(taxIds, fiscalPosition)});
        products.push_back(std::move(product));
        taxIdsOf.push_back(taxIds);
        taxesMapped.push_back(mapped);
    }
    // The lines are priced in one go, which also gives the untaxed amount, the tax, the total and
    // the tax groups of the document. Its own "lines" are replaced at the end by the fuller
    // records built below.
    Json priced = FakeTaxPricing(m_data).price(toPrice);
    Json lines = Json::array();
    for (size_t i = 0; i < toPrice.size(); ++i) {
        const Json& in = payloadLines[i];
        const Json& product = products[i];
        // Refers into the priced result, which is why the new lines are gathered in a list of
        // their own and put in place after the loop.
        const Json& taxed = priced["lines"][i];
        Json labels = Json::array();
        for (const auto& t : taxed["taxes"]) {
            labels.push_back((*m_data.tax(t["id"].get<int64_t>()))["invoice_label"]);
        }
        // The id stays 0 and the reward mark false until the caller sets them, as the number of
        // the order isn't known here. The texts fall back from the payload to the product, and
        // Odoo's false becomes an empty text for the code and the barcode.
        Json line = {{"id", 0},
                     {"uuid", in.value("uuid", Json(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()))},
                     {"product_id", product["id"]},
                     {"name", in.contains("name") && in["name"].is_string() && !in["name"].get<std::string>().empty()
                                  ? in["name"]
                                  : product["display_name"]},
                     {"default_code", product["default_code"].is_string() ? product["default_code"] : Json("")},
                     {"barcode", product["barcode"].is_string() ? product["barcode"] : Json("")},
                     {"uom", product["uom_name"]},
                     {"qty", toPrice[i].qty},
                     {"price_unit", toPrice[i].priceUnit},
                     {"discount", toPrice[i].discount},
                     {"price_subtotal", taxed["price_subtotal"]},
                     {"price_subtotal_incl", money(taxed["price_subtotal_incl"].get<double>())},
                     {"tax_ids", taxIdsOf[i]},
                     {"tax_labels", labels},
                     {"refunded_qty", 0.0},
                     {"is_reward_line", false},
                     {"price_type", in.value("price_manual", false) == true ? "manual" : "original"}};
        if (in.contains("customer_note") && in["customer_note"].is_string() &&
            !in["customer_note"].get<std::string>().empty()) {
            line["customer_note"] = in["customer_note"];
        }
        // Kept on the line so that a refund passes it on and the taxes aren't mapped a second
        // time.
        if (taxesMapped[i]) {
            line["taxes_mapped"] = true;
        }
        lines.push_back(std::move(line));
    }
    priced["lines"] = std::move(lines);
    return priced;
}

// Replaces freshly computed amounts by the exact rest of the sale, for the refund that takes the
// last goods. Three parts of a sale of 10.00, each rounded alone, could come to 9.99 or 10.01; the
// last one takes the difference here. It must run before the new refund joins the orders, or it
// would count itself.
void FakeModule::takeWhatIsLeft(const Json& original, const std::vector<int64_t>& fromLines, Json& priced) const {
    std::vector<const Json*> earlier;
    for (const auto& o : section("orders")) {
        if (o.value("refunded_order_id", Json(false)) == original["id"])
            earlier.push_back(&o);
    }
    // Adds the amounts of the earlier refunds, which are negative, to that of the sale and turns
    // the sign: a sale of 30.00 with a refund of -10.00 leaves 20.00, so the last refund gets
    // -20.00. What differs between the uses below is "counts", which picks the parts of a refund
    // to add.
    const auto left = [&earlier](const Json& of, const char* key, auto&& counts) {
        double sum = of.value(key, 0.0);
        for (const Json* refund : earlier) {
            for (const Json& part : counts(*refund))
                sum += part.value(key, 0.0);
        }
        return money(0.0 - sum);  // never -0,00
    };
    // For the totals of the document the refund itself is the one part to add, wrapped in a list
    // to fit the loop.
    const auto whole = [](const Json& refund) { return Json::array({refund}); };
    priced["amount_untaxed"] = left(original, "amount_untaxed", whole);
    priced["amount_tax"] = left(original, "amount_tax", whole);
    priced["amount_total"] = left(original, "amount_total", whole);
    for (size_t i = 0; i < fromLines.size(); ++i) {
        // Picks the lines of an earlier refund that gave back this very line, by the link
        // refundOrder() stores. A product sold on two lines is thereby not mixed up.
        const auto sameLine = [&fromLines, i](const Json& refund) {
            Json parts = Json::array();
            for (const Json& l : refund["lines"]) {
                if (l.value("refunded_orderline_id", Json(false)) == fromLines[i])
                    parts.push_back(l);
            }
            return parts;
        };
        for (const Json& l : original["lines"]) {
            if (l["id"] == fromLines[i]) {
                // The index works because priceLines() keeps the order in which fromLines was
                // filled. Quantity and unit price are left alone, so they may not multiply to
                // exactly this amount.
                priced["lines"][i]["price_subtotal"] = left(l, "price_subtotal", sameLine);
                priced["lines"][i]["price_subtotal_incl"] = left(l, "price_subtotal_incl", sameLine);
            }
        }
    }
    Json groups = Json::array();
    // The groups are taken from the sale and not from the refund's own pricing, so that a group
    // still has its last cent given back even if pricing the rest afresh would not produce it.
    // Groups with nothing left are dropped.
    for (const Json& g : original.value("tax_groups", Json::array())) {
        const auto sameGroup = [&g](const Json& refund) {
            Json parts = Json::array();
            for (const Json& other : refund["tax_groups"]) {
                if (other["id"] == g["id"])
                    parts.push_back(other);
            }
            return parts;
        };
        Json group = g;
        group["base"] = left(g, "base", sameGroup);
        group["amount"] = left(g, "amount", sameGroup);
        if (group["base"] != 0.0 || group["amount"] != 0.0)
            groups.push_back(std::move(group));
    }
    priced["tax_groups"] = std::move(groups);
}

// Keeps the difference between the two totals for the tests and writes it to the error stream. It
// is called from half a cent on, so also for sales that are then accepted with the server's total.
void FakeModule::reportMismatch(const std::string& uuid, double expected, const Json& priced) {
    const Json entry = {{"uuid", uuid},
                        {"time", nowText()},
                        {"expected_total", expected},
                        {"amount_total", priced["amount_total"]},
                        {"amount_untaxed", priced["amount_untaxed"]},
                        {"amount_tax", priced["amount_tax"]},
                        {"tax_groups", priced["tax_groups"]}};
    std::fprintf(stderr, "fake_odoo: the till's total differs from the server's: %s\n", entry.dump().c_str());
    section("pricing_mismatches", true).push_back(entry);
    // Saved now: the refusal that may follow leaves the rest of the call unsaved.
    m_store.save();
}

// A copy of the sections that tests look at. A missing one comes out empty in its own kind, an
// object for "terminal" and a list for the others, so a reader needs no check for null.
Json FakeModule::snapshot() const {
    Json out = Json::object();
    for (const char* name : {"orders", "sale_orders", "sessions", "terminal", "pricing_mismatches", "cash_moves",
                             "partners_created", "products_created", "deleted_lines"}) {
        const Json& part = section(name);
        out[name] = part.is_null() ? Json(std::string(name) == "terminal" ? Json::object() : Json::array()) : part;
    }
    return out;
}

const Json& FakeModule::pricingMismatches() const {
    // Static, because a reference is returned and has to outlive the call when the section isn't a
    // list.
    static const Json none = Json::array();
    const Json& list = section("pricing_mismatches");
    return list.is_array() ? list : none;
}

// Books what an order does to stock, points and card payments, with a direction of 1, or takes it
// back with -1. A refund is booked with 1 as well, since its negative quantities already lower
// what was sold. For each order the two must be used in turn, or the figures drift; submitOrder()
// and resetToDraft() do so.
void FakeModule::applyEffects(const Json& order, double direction) {
    Json& sold = section("stock_sold", false);
    for (const auto& l : order["lines"]) {
        const FakeProduct* p = m_data.product(l["product_id"].get<int64_t>());
        // Products created at the till have no stock in the generated data and are passed over,
        // like services.
        if (p && p->isStorable) {
            const std::string key = std::to_string(p->id);
            sold[key] = sold.value(key, 0.0) + direction * l["qty"].get<double>();
        }
    }
    if (order.contains("loyalty") && order["loyalty"].is_object() && order["partner_id"].is_number_integer()) {
        Json& points = section("loyalty_points", false);
        const std::string key = std::to_string(order["partner_id"].get<int64_t>());
        const Json& l = order["loyalty"];
        // A sale that wins 12 points and spends 100 changes the balance by -88. The order's own
        // figures are read, so they must not be changed between booking it and taking it back.
        points[key] = points.value(key, 0.0) +
                      direction * (l["won"].get<double>() - l["spent"].get<double>() - l["returned"].get<double>());
    }
    Json& terminal = section("terminal", false);
    for (const auto& p : order["payments"]) {
        if (p.contains("terminal_key")) {
            // Ties the card payment to the order's uuid, so that another sale can't use it. Taking
            // the order back frees it: the same sale can use it again, and
            // terminalPaymentsUnused() lists it until then.
            terminal[p["terminal_key"].get<std::string>()]["used_by"] = direction > 0 ? order["uuid"] : Json(nullptr);
        }
    }
}

// Records a sale that the till has already made. The uuid decides first: a sale already stored is
// answered again, a draft is replaced under its id and name, and an unknown one is new. Then come
// the session, the customer, the prices, the rewards, the total and the payments, with numbers
// drawn only after the last check, so that a refused sale leaves no gap.
Json FakeModule::submitOrder(const Json& config, const FakeUser& user, const Json& args) {
    const Json& payload = arg(args, 1);
    if (!payload.is_object() || !payload.value("uuid", Json(nullptr)).is_string()) {
        refuse("BAD_REQUEST", "The order has no uuid.");
    }
    const std::string uuid = payload["uuid"];
    // Sales and sale orders share their uuids, and createSaleOrder() makes the same check the
    // other way round.
    for (const auto& so : section("sale_orders", true)) {
        if (so["uuid"] == uuid) {
            refuse("UUID_CONFLICT", "Order identifier already used.");
        }
    }
    Json* existing = orderByUuid(uuid);
    // Answered before the session and the prices are looked at. A till that sends a sale again
    // after the session was closed, or after a price changed, gets the stored sale and not a
    // refusal.
    if (existing && (*existing)["state"] != "draft") {
        Json answer = *existing;
        answer["duplicate"] = true;
        return answer;
    }
    const int64_t configId = config["id"].get<int64_t>();
    // The sale goes into the session that is open now. The session id in the payload is used for
    // the reference and nothing else, so a sale made offline in an earlier session is accepted.
    Json* session = openSessionOf(configId);
    if (!session) {
        refuse("NO_OPEN_SESSION", "No open session");
    }
    if ((*session)["state"] == "closing_control") {
        refuse("SESSION_CLOSING", "The session is being closed.");
    }
    if ((*session)["state"] != "opened") {
        refuse("SESSION_NOT_OPEN", "The session is not open.");
    }
    const Json& lines = payload.value("lines", Json(nullptr));
    if (!lines.is_array() || lines.empty()) {
        refuse("EMPTY_ORDER", "The order is empty.");
    }
    // The pointer is kept until the order is built. That works because nothing in between adds a
    // customer.
    const Json* customer = nullptr;
    if (payload.value("partner_id", Json(false)).is_number_integer()) {
        customer = partner(payload["partner_id"].get<int64_t>());
        if (!customer) {
            refuse("PARTNER_NOT_FOUND", "Customer not found.");
        }
    }
    const Json& pricelist = payload.value("pricelist_id", Json(false));
    // No pricelist is fine, but one that is given has to be allowed. It isn't used for pricing
    // here, as the lines carry their prices.
    if (pricelist.is_number_integer() && !contains(config["available_pricelist_ids"], pricelist.get<int64_t>())) {
        refuse("PRICELIST_NOT_ALLOWED", "Pricelist not allowed.");
    }
    // Stays false without a fiscal position, and the taxes of the lines are then used unmapped.
    Json fiscal = false;
    const Json& fiscalId = payload.value("fiscal_position_id", Json(false));
    if (fiscalId.is_number_integer()) {
        if (!contains(config["fiscal_position_ids"], fiscalId.get<int64_t>())) {
            refuse("FISCAL_POSITION_NOT_ALLOWED", "Fiscal position not allowed.");
        }
        for (const auto& f : m_data.fiscalPositions()) {
            if (f["id"] == fiscalId)
                fiscal = f;
        }
    }
    if (payload.value("to_invoice", false) == true && !customer) {
        refuse("PARTNER_REQUIRED", "A customer is required to invoice.");
    }
    // Priced without rewards first, because the rewards are worked out from these amounts. If
    // there are reward lines, the whole is priced again with them.
    Json priced = priceLines(lines, fiscal, 1.0);

    // Loyalty: points won on the total, rewards paid with points. A discount is shared out over the sale's tax
    // groups like Odoo does it: one reward line per group of goods whose taxes after the fiscal position differ only
    // by fixed amounts per unit, carrying the taxes of the group's first line that scale with the price (a fixed amount
    // such as an eco-tax is never discounted), and priced so that it takes its share to the cent, taxes included; where
    // no single price takes that cent, a second line takes it.
    Json loyalty = nullptr;
    const Json& loyaltyIn = payload.value("loyalty", Json(nullptr));
    // Without a customer, or when the till didn't switch loyalty on, the sale neither wins nor
    // spends points and the order gets no loyalty part.
    if (customer && loyaltyIn.is_object() && loyaltyIn.value("enabled", false) == true) {
        const Json& program = m_data.loyalty()["programs"][0];
        const FakeTaxPricing pricing(m_data);
        double spent = 0;
        Json rewardLines = Json::array();
        // Keyed like the groups below, so that the second reward finds what the first one took
        // from the same goods. The groups themselves are built anew for each reward.
        std::map<std::string, double> takenByGroup;  // what earlier rewards took off each tax group
        for (const auto& request : loyaltyIn.value("rewards", Json::array())) {
            const Json* reward = nullptr;
            for (const auto& r : program["rewards"]) {
                if (r["id"] == request.value("reward_id", Json(0)))
                    reward = &r;
            }
            if (!reward) {
                refuse("LOYALTY_REWARD_UNAVAILABLE", "This reward is no longer available in Odoo.");
            }
            // Added up over the rewards and compared with the balance after the loop, so two
            // rewards that are each affordable can still be refused together.
            spent += (*reward)["required_points"].get<double>();
            struct Group {
                std::string key;
                std::vector<int64_t> taxIds;  // of the discount line, after the fiscal position
                double base = 0, net = 0;
            };
            std::vector<Group> groups;
            double whole = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                const Json& line = priced["lines"][i];
                const double incl = line["price_subtotal_incl"].get<double>();
                // What the line comes to at its unit price after the discount, in the same terms
                // as the unit price. It may or may not hold taxes, so it serves as a measure to
                // scale a price from and isn't an amount to show.
                const double net = line["price_unit"].get<double>() * line["qty"].get<double>() *
                                   (1.0 - line["discount"].get<double>() / 100.0);
                // Lines go together when their discounts would carry the same taxes.
                const std::vector<int64_t> taxIds =
                    pricing.discountTaxIds(FakeTaxPricing::mapped(line["tax_ids"], fiscal));
                std::vector<int64_t> sorted = taxIds;
                std::sort(sorted.begin(), sorted.end());
                // Sorted, so that [5,3] and [3,5] give one key. The list kept in the group has the
                // order of its first line.
                const std::string key = Json(sorted).dump();
                auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
                if (group == groups.end()) {
                    groups.push_back({key, taxIds, 0, 0});
                    group = groups.end() - 1;
                }
                group->base += incl;
                group->net += net;
                whole += incl;
            }
            // Like Odoo, a reward can only take what earlier rewards left of the order.
            double left = 0;
            // Cut at zero for each group, so a group that is used up, or one with a negative sum,
            // doesn't lower what the others can give.
            for (const Group& g : groups)
                left += std::max(0.0, g.base - takenByGroup[g.key]);
            if (whole <= 0 || money(left) <= 0) {
                refuse("LOYALTY_REWARD_NOT_APPLICABLE", "This reward does not apply to this order.");
            }
            // A fixed reward can't exceed the order, and a percentage is taken of the goods with
            // taxes. Then the cap applies if there is one, and last what earlier rewards left: 10
            // % of 84.50 is 8.45, and a cap of 5.00 makes it 5.00.
            double off = (*reward)["discount_mode"] == "per_order"
                             ? std::min(whole, (*reward)["discount"].get<double>())
                             : whole * (*reward)["discount"].get<double>() / 100.0;
            if ((*reward)["max_amount"].get<double>() > 0)
                off = std::min(off, (*reward)["max_amount"].get<double>());
            off = money(std::min(off, left));
            double shared = 0;
            double given = 0;  // what the reward lines so far take, taxes included
            for (size_t k = 0; k < groups.size(); ++k) {
                const Group& g = groups[k];
                const bool last = k + 1 == groups.size();
                const double groupLeft = std::max(0.0, g.base - takenByGroup[g.key]);
                // Shares follow what is left in each group, and the last group gets the remainder,
                // so the shares add up to the reward: 10.00 over three equal groups is 3.33, 3.33
                // and 3.34. Rounding each share alone would lose the cent.
                const double part = last ? money(off - shared) : money(groupLeft * off / left);
                shared += part;
                takenByGroup[g.key] += part;
                // A group that can't carry a discount line is passed over. Its share is already in
                // "shared" but not in "given", so the next group takes it on.
                if (g.base <= 0 || part <= 0 || g.net <= 0)
                    continue;
                // What a discount line at this price takes off with taxes. The price is negative,
                // hence the sign, which makes the result positive.
                const auto takes = [&](double price) { return -pricing.lineTotal(g.taxIds, price); };
                // The amount with taxes that belongs to the net of the group, by the taxes of the
                // discount line. The two give the ratio between price and share: a net of 100.00
                // with 20 % on top gives 120.00, so a share of 12.00 starts from a price of
                // -10.00.
                const double scaled = takes(-g.net);
                if (scaled <= 0)
                    continue;
                // A cent an earlier group's price could not take goes to the next; the last takes it with a second
                // line when no price of its own does.
                double rest = money(shared - given);
                const double target = rest;
                // One line for a group, or two for the last one, whose second line takes a cent
                // that no single price could. An earlier group leaves such a cent to the next.
                for (int n = 0; n < (last ? 2 : 1) && money(rest) > 0; ++n) {
                    // From the price the share's ratio gives, the one that takes the most without taking more.
                    double price = -money(rest * g.net / scaled);
                    // Brings the price towards zero, a cent at a time, while the line takes more
                    // than the share. The 100 rounds are a stop in case rounding never settles,
                    // since the first guess is normally a cent or so away.
                    for (int i = 0; i < 100 && price < 0 && money(takes(price) - rest) > 0; ++i)
                        price = money(price + 0.01);
                    // Moves the price the other way while something is missing, but only when the
                    // next cent would not take too much. The condition tests the next price and
                    // not the present one, so the loop can't overshoot.
                    for (int i = 0; i < 100 && money(takes(price) - rest) < 0 && money(takes(price - 0.01) - rest) <= 0;
                         ++i)
                        price = money(price - 0.01);
                    // No price below zero fits without taking too much, so the rest stays open and
                    // is handed on through "given".
                    if (price >= 0)
                        break;
                    // Reward lines are sold as product 2. Their taxes have been through the fiscal
                    // position already, which "taxes_mapped" tells priceLines().
                    rewardLines.push_back({{"product_id", 2},
                                           {"name", (*reward)["description"]},
                                           {"qty", 1.0},
                                           {"price_unit", price},
                                           {"tax_ids", g.taxIds},
                                           {"taxes_mapped", true}});
                    rest = money(rest - takes(price));
                }
                // Counts what the lines really take and not the share, so that the difference
                // shows up in the rest of the next group.
                given += money(target - rest);
            }
        }
        if (!rewardLines.empty()) {
            Json all = lines;
            for (const auto& line : rewardLines)
                all.push_back(line);
            // Goods and rewards are priced together, so the totals and the tax groups of the order
            // hold the discount. Reward lines were added at the end, which is why all from
            // lines.size() on are marked.
            priced = priceLines(all, fiscal, 1.0);
            for (size_t i = lines.size(); i < priced["lines"].size(); ++i)
                priced["lines"][i]["is_reward_line"] = true;
        }
        // The balance before this sale: the points it wins can't pay for its own rewards.
        const double balance = loyaltyPoints(customer->at("id").get<int64_t>());
        if (spent > balance) {
            refuse("LOYALTY_NOT_ENOUGH_POINTS", "The customer does not have enough loyalty points for this reward.");
        }
        // The payload without rewards is passed on purpose, so points are won on the goods before
        // the reward is taken off.
        const double won = pointsWon(program, lines, priced["lines"]);
        loyalty = {{"program_id", program["id"]},
                   {"card_id", 50000 + customer->at("id").get<int64_t>()},
                   {"point_name", program["point_name"]},
                   {"won", won},
                   {"spent", spent},
                   {"returned", 0.0},
                   {"balance", balance - spent + won}};
    }

    // The till prices a sale the way this server does, so their totals agree to the cent. A difference is a fault
    // of one of them: it is told and kept for the tests to read, never folded into the stored taxes. A difference
    // beyond any rounding means the prices changed under the sale.
    double total = priced["amount_total"].get<double>();
    const Json& cashRounding = m_data.cashRounding();
    // Applies when all payments are rounded. With a step of 0.05, 12.33 becomes 12.35. When cash
    // alone is rounded the total stays exact, and the tolerance of the payment check takes up the
    // difference.
    if (config["cash_rounding"] == true && config["only_round_cash_method"] != true && cashRounding.is_object()) {
        const double rounded = floatRound(total, cashRounding["rounding"].get<double>(),
                                          cashRounding.value("rounding_method", std::string("HALF-UP")));
        total = money(rounded);
        priced["amount_total"] = total;
    }
    const Json& expected = payload.value("expected_total", Json(nullptr));
    // Half a cent tells a real difference of a cent from noise in the floating-point numbers.
    // 12.33 against 12.34 is reported and the sale goes on with the server's total; 12.33 against
    // 13.50 is also refused.
    if (expected.is_number() && std::fabs(expected.get<double>() - total) >= 0.005) {
        reportMismatch(uuid, expected.get<double>(), priced);
        if (std::fabs(expected.get<double>() - total) > 1.0) {
            refuse("TOTAL_MISMATCH", "The total changed: expected " + std::to_string(expected.get<double>()) +
                                         ", computed " + std::to_string(total));
        }
    }

    // Payments.
    const Json& paymentsIn = payload.value("payments", Json::array());
    Json payments = Json::array();
    double paid = 0;
    bool cashUsed = false;
    std::vector<std::string> terminalKeys;
    for (const auto& p : paymentsIn) {
        const int64_t methodId =
            p.value("payment_method_id", Json(0)).is_number_integer() ? p["payment_method_id"].get<int64_t>() : 0;
        const Json* method = m_data.paymentMethod(methodId);
        if (!method || !contains(config["payment_method_ids"], methodId)) {
            refuse("PAYMENT_METHOD_NOT_ALLOWED", "Payment method not available on this point of sale.");
        }
        if ((*method)["type"] == "pay_later" && !customer) {
            refuse("PARTNER_REQUIRED", "A customer is required.");
        }
        // An amount that isn't a number reads as 0 and is dropped by the next check, unless a card
        // reference comes with it.
        const double amount = numberOf(p.value("amount", Json(nullptr)));
        // Like Odoo, a payment line of 0,00 is no payment: nothing is recorded for it.
        if (std::fabs(amount) < 0.005 && !p.contains("terminal_ref")) {
            continue;
        }
        Json entry = {
            {"payment_method_id", methodId}, {"name", (*method)["name"]}, {"amount", amount}, {"is_change", false}};
        if ((*method)["terminal"].is_string() && p.contains("terminal_ref")) {
            // The key under which terminalStart() stored the payment: the method's id, a bar and
            // the reference, such as "3|A1". The same reference with another method is another
            // payment.
            const std::string key = std::to_string(methodId) + "|" + textOf(p["terminal_ref"]);
            const Json& terminal = section("terminal");
            const Json* t = terminal.is_object() && terminal.contains(key) ? &terminal[key] : nullptr;
            if (!t || (*t)["status"] != "approved") {
                refuse("TERMINAL_NOT_CONFIRMED", "The terminal did not confirm this card payment.");
            }
            // The sale's own uuid is let through, so it can name again a payment that is already
            // tied to it. The amount the terminal approved isn't compared with the payment's here.
            if ((*t).value("used_by", Json(nullptr)).is_string() && (*t)["used_by"] != uuid) {
                refuse("TERMINAL_ALREADY_USED", "This card payment is already used by another sale.");
            }
            entry["card"] = {{"transaction_id", (*t)["transaction_id"]},
                             {"card_type", (*t)["card_type"]},
                             {"authorisation_code", (*t)["authorisation_code"]},
                             {"terminal", (*method)["terminal"]}};
            // Kept on the payment so that applyEffects() finds the terminal's record, both when
            // the sale is booked and when it is taken back.
            entry["terminal_key"] = key;
        }
        cashUsed = cashUsed || (*method)["is_cash_count"] == true;
        paid += amount;
        payments.push_back(std::move(entry));
    }
    const double change = numberOf(payload.value("amount_return", Json(0)));
    // A sale that comes to 0,00, for example through a reward, needs no payment; the others need
    // at least one that wasn't dropped above.
    if (payments.empty() && std::fabs(total) >= 0.005) {
        refuse("PAYMENT_REQUIRED", "No payment.");
    }
    // Half a cent for noise in the numbers, and 0.05 more when cash was used at a point of sale
    // that rounds: 12.35 in coins then settles a total of 12.33.
    const double tolerance = (config["cash_rounding"] == true && cashUsed ? 0.05 : 0.0) + 0.005;
    if (std::fabs(paid - change - total) > tolerance) {
        refuse("PAYMENT_MISMATCH", "Payments do not match the amount due.");
    }
    if (change > 0) {
        // The change is stored as a negative cash payment, so that the payments add up to what was
        // really kept: 20.00 for a total of 12.35 is stored as 20.00 and -7.65.
        payments.push_back({{"payment_method_id", 1}, {"name", "Espèces"}, {"amount", -change}, {"is_change", true}});
    }

    // A sale put back to draft keeps its number and name when it is sent again, so papers printed
    // earlier still point to it.
    const int64_t id = existing ? (*existing)["id"].get<int64_t>() : m_store.nextId("order");
    const std::string name =
        existing ? (*existing)["name"].get<std::string>() : config["name"].get<std::string>() + "/" + pad(id, 5);
    // Line ids are made from the order's: order 12 gets 12001, 12002 and so on. They stay unique
    // up to 999 lines, and refundOrder() takes them as keys for the quantities to return.
    int64_t lineId = id * 1000;
    for (auto& l : priced["lines"]) {
        l["id"] = ++lineId;
    }
    const bool toInvoice = payload.value("to_invoice", false) == true;
    Json invoice = false;
    if (toInvoice) {
        const int64_t n = m_store.nextId("invoice");
        invoice = {{"name", "FAC/" + QDateTime::currentDateTimeUtc().toString("yyyy").toStdString() + "/" + pad(n, 5)},
                   {"state", "posted"}};
    }
    // Built from the session, the login and the till's own sequence: session 3, login 2 and sale 7
    // give "Order 00003-002-0007". A missing session falls back to the open one, a missing login
    // to 0, and a missing sequence to the order's id.
    const std::string reference =
        "Order " +
        pad(numberOf(payload.value("session_id", Json(0))) > 0 ? payload.at("session_id").get<int64_t>()
                                                               : (*session)["id"].get<int64_t>(),
            5) +
        "-" +
        pad(payload.value("login_number", Json(0)).is_number_integer() ? payload.at("login_number").get<int64_t>() : 0,
            3) +
        "-" +
        pad(payload.value("sequence_number", Json(0)).is_number_integer() ? payload.at("sequence_number").get<int64_t>()
                                                                          : id,
            4);
    // The stored form that the other order methods read without defaults, so a member taken out
    // here breaks them. amount_paid is net of the change and can differ from the total by the cash
    // rounding, which sessionReport() reads as the rounding of the session.
    Json order = {{"id", id},
                  {"name", name},
                  {"pos_reference", reference},
                  {"uuid", uuid},
                  {"state", toInvoice ? "invoiced" : "paid"},
                  {"date_order", memberText(payload, "date_order", Json(nowText()))},
                  {"config_id", configId},
                  {"session_id", (*session)["id"]},
                  {"session_name", (*session)["name"]},
                  {"cashier", employeeName(payload.value("employee_id", Json(false)), user)},
                  {"employee_id", payload.value("employee_id", Json(false))},
                  {"partner_id", customer ? (*customer)["id"] : Json(false)},
                  {"partner", customer ? *customer : Json(false)},
                  {"partner_name", customer ? (*customer)["display_name"] : Json("")},
                  {"pricelist_id", pricelist},
                  {"fiscal_position_id", fiscalId},
                  {"general_note", memberText(payload, "note", Json(""))},
                  {"currency", m_data.currency()},
                  {"lines", priced["lines"]},
                  {"amount_untaxed", priced["amount_untaxed"]},
                  {"amount_tax", priced["amount_tax"]},
                  {"amount_total", total},
                  {"amount_paid", money(paid - change)},
                  {"amount_return", change},
                  {"tax_groups", priced["tax_groups"]},
                  {"payments", payments},
                  {"invoice", invoice},
                  {"is_invoiced", toInvoice},
                  {"to_invoice", toInvoice},
                  {"reopened", existing != nullptr},
                  {"resettable", !toInvoice},
                  {"refundable", true},
                  {"refunded_order_id", false},
                  {"offline", payload.value("offline", false) == true},
                  {"terminal", memberText(payload, "terminal", Json(""))}};
    if (!loyalty.is_null()) {
        order["loyalty"] = loyalty;
    }
    // A draft is overwritten where it stands, so there is still one order for the uuid. Its old
    // effects were taken back by resetToDraft(), which is why booking the new ones below doesn't
    // count them twice.
    if (existing) {
        *existing = order;
    } else {
        section("orders", true).push_back(order);
    }
    applyEffects(order, 1.0);
    m_store.save();
    // Set after the order was stored, so the mark is in the answer and not in the state.
    order["duplicate"] = false;
    return order;
}

// Lets a till that got no answer find out by uuid whether its sale arrived. Drafts are found as
// well, so the state has to be read too. An unknown uuid is an ordinary answer and no error.
Json FakeModule::orderStatus(const Json& args) const {
    const std::string uuid = textOf(arg(args, 1));
    for (const auto& o : section("orders")) {
        if (o["uuid"] == uuid) {
            return Json{{"exists", true},
                        {"id", o["id"]},
                        {"uuid", o["uuid"]},
                        {"name", o["name"]},
                        {"state", o["state"]},
                        {"pos_reference", o["pos_reference"]},
                        {"amount_total", o["amount_total"]},
                        {"session_id", o["session_id"]}};
        }
    }
    return Json{{"exists", false}};
}

// The same question for sale orders, which are kept apart from sales. A uuid of a sale isn't found
// here.
Json FakeModule::saleOrderStatus(const Json& args) const {
    const std::string uuid = textOf(arg(args, 1));
    for (const auto& o : section("sale_orders")) {
        if (o["uuid"] == uuid) {
            return Json{
                {"exists", true}, {"id", o["id"]}, {"uuid", o["uuid"]}, {"name", o["name"]}, {"state", o["state"]}};
        }
    }
    return Json{{"exists", false}};
}

Json FakeModule::listOrders(const Json& config, const Json& kwargs) const {
    const Json& sessionId = kw(kwargs, "session_id");
    const QString query = folded(kw(kwargs, "query")).trimmed();
    const int64_t limit = kw(kwargs, "limit").is_number_integer() ? kw(kwargs, "limit").get<int64_t>() : 100;
    Json list = Json::array();
    const Json& orders = section("orders");
    // Goes from the newest order back and stops when enough have matched, so the limit cuts off
    // the oldest ones.
    for (auto it = orders.rbegin(); it != orders.rend() && static_cast<int64_t>(list.size()) < limit; ++it) {
        const Json& o = *it;
        if (o["config_id"] != config["id"] || (sessionId.is_number_integer() && o["session_id"] != sessionId)) {
            continue;
        }
        // The query may stand anywhere in the name, the reference, the customer's name or the
        // uuid, in upper or lower case. An empty one lets all orders through.
        if (!query.isEmpty() && !folded(o["name"]).contains(query) && !folded(o["pos_reference"]).contains(query) &&
            !folded(o["partner_name"]).contains(query) && !folded(o["uuid"]).contains(query)) {
            continue;
        }
        list.push_back({{"id", o["id"]},
                        {"name", o["name"]},
                        {"pos_reference", o["pos_reference"]},
                        {"uuid", o["uuid"]},
                        {"date_order", o["date_order"]},
                        {"partner_name", o["partner_name"]},
                        {"state", o["state"]},
                        {"amount_total", o["amount_total"]},
                        {"is_invoiced", o["is_invoiced"]},
                        {"session_id", o["session_id"]}});
    }
    return list;
}

Json FakeModule::invoiceOrder(const Json& args, const Json& kwargs) {
    Json* order = orderById(intArg(arg(args, 1), "order id"));
    if (!order) {
        refuse("ORDER_NOT_FOUND", "Order not found.");
    }
    // Asked again, the order is answered with the invoice it has, and no second number is drawn.
    if ((*order)["is_invoiced"] == true) {
        return *order;
    }
    if (!isDone(*order)) {
        refuse("ORDER_NOT_PAID", "Only a paid order can be invoiced.");
    }
    const Json& partnerId = kw(kwargs, "partner_id");
    // A customer named in the call goes before the one on the order. If the named one is unknown
    // the call is refused, without falling back on the order's customer.
    const Json* customer = partnerId.is_number_integer()                ? partner(partnerId.get<int64_t>())
                           : (*order)["partner_id"].is_number_integer() ? partner((*order)["partner_id"].get<int64_t>())
                                                                        : nullptr;
    if (partnerId.is_number_integer() && !customer) {
        refuse("PARTNER_NOT_FOUND", "Customer not found.");
    }
    if (!customer) {
        refuse("PARTNER_REQUIRED", "A customer is required.");
    }
    // Drawn after the checks, from the same counter that submitOrder() uses, so invoices made with
    // the sale and later ones form one series. From here on the order can't be put back to draft.
    const int64_t n = m_store.nextId("invoice");
    (*order)["invoice"] = {
        {"name", "FAC/" + QDateTime::currentDateTimeUtc().toString("yyyy").toStdString() + "/" + pad(n, 5)},
        {"state", "posted"}};
    (*order)["is_invoiced"] = true;
    (*order)["state"] = "invoiced";
    (*order)["resettable"] = false;
    (*order)["partner_id"] = (*customer)["id"];
    (*order)["partner"] = *customer;
    (*order)["partner_name"] = (*customer)["display_name"];
    m_store.save();
    return *order;
}

Json FakeModule::invoicePdf(const Json& args) const {
    // The search exists in a form that isn't const, hence the cast; the order is only read here.
    const Json* order = const_cast<FakeModule*>(this)->orderById(intArg(arg(args, 1), "order id"));
    if (!order) {
        refuse("ORDER_NOT_FOUND", "Order not found.");
    }
    // An order without invoice has false in this place. The file is made anew at each call from
    // the invoice's name, so nothing of it is kept in the state.
    if (!(*order)["invoice"].is_object()) {
        refuse("NO_INVOICE", "This order has no posted invoice.");
    }
    const std::string name = (*order)["invoice"]["name"];
    return Json{{"name", name}, {"pdf", minimalPdf("Facture " + name)}};
}

Json FakeModule::resetToDraft(const Json& args, const Json& kwargs) {
    Json* order = orderById(intArg(arg(args, 1), "order id"));
    if (!order) {
        refuse("ORDER_NOT_FOUND", "Order not found.");
    }
    // Checked first, since an invoiced sale has a way out of its own, the refund, which the
    // message names.
    if ((*order)["is_invoiced"] == true) {
        refuse("ORDER_INVOICED", "Invoiced sale: refund it (credit note) instead of putting it back to draft.");
    }
    const Json* s = sessionById((*order)["session_id"].get<int64_t>());
    if (!s || (*s)["state"] == "closed") {
        refuse("SESSION_CLOSED_ORDER", "The session of this sale is closed (accounting posted): refund it instead.");
    }
    const Json& employeeId = kw(kwargs, "employee_id");
    // A role is asked for when the call names an employee. Without one, the right of the Odoo user
    // is enough.
    if (employeeId.is_number_integer()) {
        const FakeEmployee* e = m_data.employee(employeeId.get<int64_t>());
        if (!e || e->role != "manager") {
            refuse("RESET_NOT_ALLOWED", "Only a manager can put a sale back to draft.");
        }
    }
    // Neither a refund nor a sale with returned goods can go back: the refund was worked out from
    // the lines of the sale, and changing them would leave it without its basis.
    bool refunded = (*order)["refunded_order_id"].is_number_integer();
    for (const auto& l : (*order)["lines"]) {
        refunded = refunded || l["refunded_qty"].get<double>() != 0;
    }
    if ((*order)["state"] == "draft" || refunded) {
        refuse("ORDER_NOT_RESETTABLE", "This sale cannot be put back to draft.");
    }
    // Comes after the last check and before the sale can be edited, because it takes back exactly
    // what the stored lines, points and payments booked. The order stays in the list as a draft,
    // where submitOrder() finds it by its uuid.
    applyEffects(*order, -1.0);
    (*order)["state"] = "draft";
    (*order)["reopened"] = true;
    (*order)["resettable"] = false;
    (*order)["refundable"] = false;
    m_store.save();
    return *order;
}

Json FakeModule::refundOrder(const Json& config, const FakeUser& user, const Json& args, const Json& kwargs) {
    Json* original = orderById(intArg(arg(args, 1), "order id"));
    if (!original) {
        refuse("ORDER_NOT_FOUND", "Order not found.");
    }
    // A refund is known by the uuid its till gave it, like a sale: asked again, it is the same refund, whatever the
    // sale has become since.
    const Json& own = kw(kwargs, "uuid");
    // Looked up before the sale's state is checked. After a full refund the sale has nothing left,
    // and the repeated call would be told so instead of getting its refund. A uuid that belongs to
    // some other order is a conflict.
    if (own.is_string()) {
        if (const Json* earlier = orderByUuid(own.get<std::string>())) {
            if ((*earlier)["refunded_order_id"] != (*original)["id"]) {
                refuse("UUID_CONFLICT", "Order identifier already used.");
            }
            Json answer = *earlier;
            answer["duplicate"] = true;
            return answer;
        }
    }
    // A refund can't be refunded itself; the goods would have to be sold again.
    if (!isDone(*original) || (*original)["refunded_order_id"].is_number_integer()) {
        refuse("ORDER_NOT_REFUNDABLE", "Only a paid sale can be refunded.");
    }
    Json* session = openSessionOf(config["id"].get<int64_t>());
    if (!session || (*session)["state"] != "opened") {
        refuse("NO_OPEN_SESSION", "No open session");
    }
    const int64_t methodId = intArg(kw(kwargs, "payment_method_id"), "payment method");
    const Json* method = m_data.paymentMethod(methodId);
    if (!method || !contains(config["payment_method_ids"], methodId)) {
        refuse("PAYMENT_METHOD_NOT_ALLOWED", "Payment method not available on this point of sale.");
    }
    const Json& wanted = kw(kwargs, "lines");
    // The quantities asked, checked against what is left of each line; none asked means everything left.
    std::map<int64_t, double> taken;
    for (const auto& l : (*original)["lines"]) {
        const int64_t lineId = l["id"].get<int64_t>();
        const double remaining = l["qty"].get<double>() - l["refunded_qty"].get<double>();
        double qty = remaining;
        // The quantities come as an object from line id to quantity, such as {"12001": 1}. A line
        // that isn't named stays with the customer, while without the object all that remains is
        // taken.
        if (wanted.is_object()) {
            const std::string key = std::to_string(lineId);
            if (!wanted.contains(key))
                continue;
            qty = numberOf(wanted[key], -1);
            // Quantities are positive here, even though the refund stores them negative. The 1e-9
            // lets through a weight such as 0.3 that was added up from parts.
            if (!(qty > 0) || qty > remaining + 1e-9) {
                refuse("VALIDATION", "Invalid quantity to return for line " + key + ".");
            }
        }
        if (qty > 0)
            taken[lineId] = qty;
    }
    bool anyGoods = false;
    bool everything = true;
    for (const auto& l : (*original)["lines"]) {
        if (l["is_reward_line"] != true) {
            const double remaining = l["qty"].get<double>() - l["refunded_qty"].get<double>();
            const auto it = taken.find(l["id"].get<int64_t>());
            // Tells whether this refund takes goods, and whether it leaves none behind. Of two
            // pieces of one product and one of another, returning the first two is a part;
            // returning the last one later is everything. Reward lines count for neither, so a
            // refund of rewards alone is refused.
            anyGoods = anyGoods || it != taken.end();
            everything = everything && (it != taken.end() ? it->second : 0.0) >= remaining - 1e-9;
        }
    }
    if (!anyGoods) {
        refuse("ORDER_ALREADY_REFUNDED", "This sale has already been (partly) refunded.");
    }
    // Reward lines come back with the goods they reduced: in the asked part, and whole with the last goods, so a
    // refund never gives back more than was paid.
    Json payloadLines = Json::array();
    std::vector<int64_t> fromLines;
    for (const auto& l : (*original)["lines"]) {
        const int64_t lineId = l["id"].get<int64_t>();
        const double remaining = l["qty"].get<double>() - l["refunded_qty"].get<double>();
        // With the last goods, each line that has something left joins in, the reward lines above
        // all, though the caller may not have named them.
        if (everything && remaining > 1e-9) {
            taken[lineId] = remaining;
        }
        const auto it = taken.find(lineId);
        if (it == taken.end())
            continue;
        // Filled together with the payload lines, so entry i of both is the same line. The link
        // stored on the refund and takeWhatIsLeft() depend on it.
        fromLines.push_back(lineId);
        // Prices, discounts and taxes are those of the sale, so a list price changed since has no
        // effect on what is given back.
        payloadLines.push_back({{"product_id", l["product_id"]},
                                {"qty", it->second},
                                {"discount", l["discount"]},
                                {"price_unit", l["price_unit"]},
                                {"tax_ids", l["tax_ids"]},
                                {"taxes_mapped", l.value("taxes_mapped", false)},
                                {"name", l["name"]},
                                {"is_reward_line", l["is_reward_line"] == true}});
    }
    Json fiscal = false;
    for (const auto& f : m_data.fiscalPositions()) {
        if (f["id"] == (*original)["fiscal_position_id"])
            fiscal = f;
    }
    // A part is priced afresh, as Odoo prices a refund's lines; the last part is what is left of the sale once the
    // earlier refunds are taken off, so the sale and all its refunds come to nothing, line by line and tax by tax.
    Json priced = priceLines(payloadLines, fiscal, -1.0);
    if (everything) {
        takeWhatIsLeft(*original, fromLines, priced);
    }
    const int64_t id = m_store.nextId("order");
    int64_t lineId = id * 1000;
    for (size_t i = 0; i < priced["lines"].size(); ++i) {
        priced["lines"][i]["id"] = ++lineId;
        priced["lines"][i]["is_reward_line"] = payloadLines[i]["is_reward_line"];
        priced["lines"][i]["refunded_orderline_id"] = fromLines[i];
    }
    const double total = priced["amount_total"].get<double>();
    // The refund pays back its own total (pos.order._get_rounded_amount): exactly with a method that is not rounded,
    // so its paper adds up, even when the sale's cash rounding then stays with the session's roundings; with the
    // method's cash rounding otherwise, and never more than what is left of what was paid, so that the coins given
    // back never add up to more than the sale took. The last of a sale in cash gives back what is left of what was
    // paid, rounded: the coins it took.
    const double paidLeft = money((*original)["amount_paid"].get<double>() - (*original).value("refunded_amount", 0.0));
    const Json& cashRounding = m_data.cashRounding();
    const bool rounds = config["cash_rounding"] == true && cashRounding.is_object() &&
                        (config["only_round_cash_method"] != true || (*method)["is_cash_count"] == true);
    // The total of a refund is negative or zero, and the amount paid back is counted as a positive
    // number.
    double refunded = -total;
    if (rounds) {
        // For a last refund the basis is what was paid: a sale of 12.33 settled with 12.35 gives
        // back 12.35. A part is rounded from its own total, so 4.11 gives 4.10 with a step of
        // 0.05.
        refunded = floatRound(everything ? paidLeft : refunded, cashRounding["rounding"].get<double>(),
                              cashRounding["rounding_method"].get<std::string>());
        // Rounding up may go past what is left: with 4.08 left, 4.08 becomes 4.10, so it is
        // rounded down to 4.05.
        if (refunded > paidLeft + 1e-9) {
            refunded = floatRound(paidLeft, cashRounding["rounding"].get<double>(), "DOWN");
        }
    }
    refunded = std::max(0.0, money(refunded));
    (*original)["refunded_amount"] = money((*original).value("refunded_amount", 0.0) + refunded);
    (*original)["refunded_total"] = money((*original).value("refunded_total", 0.0) - total);
    // Starts as a copy, which brings the customer, the currency and the fiscal position along;
    // what differs for the refund is overwritten below. It is taken before the returned quantities
    // are added to the sale's lines.
    Json refund = *original;
    refund["id"] = id;
    refund["name"] = config["name"].get<std::string>() + "/" + pad(id, 5);
    refund["pos_reference"] = "Order " + pad((*session)["id"].get<int64_t>(), 5) + "-000-" + pad(id, 4);
    refund["uuid"] =
        own.is_string() ? own.get<std::string>() : QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    refund["state"] = "paid";
    refund["date_order"] = nowText();
    refund["session_id"] = (*session)["id"];
    refund["session_name"] = (*session)["name"];
    refund["cashier"] = employeeName(kw(kwargs, "employee_id"), user);
    refund["employee_id"] = kw(kwargs, "employee_id");
    refund["lines"] = priced["lines"];
    refund["amount_untaxed"] = priced["amount_untaxed"];
    refund["amount_tax"] = priced["amount_tax"];
    refund["amount_total"] = total;
    refund["amount_paid"] = 0.0 - refunded;  // never -0,00
    refund["refunded_amount"] = 0.0;
    refund["refunded_total"] = 0.0;
    refund["amount_return"] = 0.0;
    refund["tax_groups"] = priced["tax_groups"];
    // Like Odoo's refund payment, nothing is paid back and no payment is recorded when the refund comes to 0,00.
    refund["payments"] = Json::array();
    // Negative, so the sums by payment method in closingData() and sessionReport() go down. No
    // change entry is needed, as exactly this amount is paid out.
    if (refunded > 0) {
        refund["payments"].push_back({{"payment_method_id", methodId},
                                      {"name", (*method)["name"]},
                                      {"amount", -refunded},
                                      {"is_change", false}});
    }
    refund["invoice"] = false;
    refund["is_invoiced"] = false;
    refund["to_invoice"] = false;
    refund["reopened"] = false;
    refund["resettable"] = false;
    refund["refundable"] = false;
    refund["refunded_order_id"] = (*original)["id"];
    refund["terminal"] = textOf(kw(kwargs, "terminal"));
    refund["offline"] = false;
    refund.erase("loyalty");
    // Odoo 18 moves no points on a refund: the back-office refund (pos.order.refund) touches no loyalty card, and
    // the point of sale's own refund order counts for no rule, its quantity and amount being below every minimum
    // (pos_loyalty pos_order.js, pointsForPrograms). The points won stay won, the points spent stay spent.
    if ((*original).contains("loyalty") && (*original)["partner_id"].is_number_integer()) {
        // The program and the card are kept for the printed paper. Won, spent and returned are 0,
        // so that applyEffects() moves no points for the refund.
        refund["loyalty"] = (*original)["loyalty"];
        refund["loyalty"]["won"] = 0.0;
        refund["loyalty"]["spent"] = 0.0;
        refund["loyalty"]["returned"] = 0.0;
        refund["loyalty"]["balance"] = loyaltyPoints((*original)["partner_id"].get<int64_t>());
    }
    // Books the returned quantities on the lines of the sale, which is what the next refund
    // measures against. The sale stays refundable while an article has something left; reward
    // lines don't count, as they leave with the last goods.
    bool remaining = false;
    for (auto& l : (*original)["lines"]) {
        const auto it = taken.find(l["id"].get<int64_t>());
        if (it != taken.end())
            l["refunded_qty"] = l["refunded_qty"].get<double>() + it->second;
        remaining = remaining ||
                    (l["is_reward_line"] != true && l["qty"].get<double>() - l["refunded_qty"].get<double>() > 1e-9);
    }
    (*original)["refundable"] = remaining;
    (*original)["resettable"] = false;
    section("orders", true).push_back(refund);  // may move `original`: not used below
    // With a direction of 1: the quantities of the refund are negative and so put the goods back
    // in stock.
    applyEffects(refund, 1.0);
    m_store.save();
    return refund;
}

Json FakeModule::createSaleOrder(const Json& config, const FakeUser& user, const Json& args, const Json& kwargs) {
    const Json& payload = arg(args, 1);
    if (!payload.is_object() || !payload.value("uuid", Json(nullptr)).is_string()) {
        refuse("BAD_REQUEST", "The sale order has no uuid.");
    }
    const std::string uuid = payload["uuid"];
    // The uuid is looked up before the customer and the lines are checked, so a repeated call gets
    // its sale order whatever has changed since.
    for (const auto& so : section("sale_orders", true)) {
        if (so["uuid"] == uuid) {
            Json answer = so;
            answer["duplicate"] = true;
            return answer;
        }
    }
    if (orderByUuid(uuid)) {
        refuse("UUID_CONFLICT", "Order identifier already used.");
    }
    if (config["corvel_sale_available"] != true) {
        refuse("SALE_NOT_INSTALLED", "The Sales application is not installed in Odoo.");
    }
    const Json* customer = payload.value("partner_id", Json(false)).is_number_integer()
                               ? partner(payload["partner_id"].get<int64_t>())
                               : nullptr;
    // Two refusals for two cases: no customer was chosen, or the one chosen isn't known here.
    if (!payload.value("partner_id", Json(false)).is_number_integer()) {
        refuse("PARTNER_REQUIRED", "A customer is required.");
    }
    if (!customer) {
        refuse("PARTNER_NOT_FOUND", "Customer not found.");
    }
    const Json& lines = payload.value("lines", Json(nullptr));
    if (!lines.is_array() || lines.empty()) {
        refuse("EMPTY_ORDER", "The order is empty.");
    }
    Json fiscal = false;
    for (const auto& f : m_data.fiscalPositions()) {
        if (f["id"] == payload.value("fiscal_position_id", Json(false)))
            fiscal = f;
    }
    // Priced like a sale but without rewards, cash rounding or a comparison with the till's total.
    // No session is needed either, and neither stock nor points move, since nothing has been sold
    // yet.
    Json priced = priceLines(lines, fiscal, 1.0);
    const int64_t id = m_store.nextId("sale_order");
    int64_t lineId = 900000000 + id * 1000;
    for (auto& l : priced["lines"])
        l["id"] = ++lineId;
    const bool confirm = kw(kwargs, "confirm") == true;
    Json order = {{"id", id},
                  {"name", "S" + pad(id, 5)},
                  {"uuid", uuid},
                  {"state", confirm ? "sale" : "draft"},
                  {"date_order", memberText(payload, "date_order", Json(nowText()))},
                  {"cashier", employeeName(payload.value("employee_id", Json(false)), user)},
                  {"partner_id", (*customer)["id"]},
                  {"partner", *customer},
                  {"partner_name", (*customer)["display_name"]},
                  {"pricelist_id", payload.value("pricelist_id", Json(false))},
                  {"fiscal_position_id", payload.value("fiscal_position_id", Json(false))},
                  {"general_note", memberText(payload, "note", Json(""))},
                  {"currency", m_data.currency()},
                  {"lines", priced["lines"]},
                  {"amount_untaxed", priced["amount_untaxed"]},
                  {"amount_tax", priced["amount_tax"]},
                  {"amount_total", priced["amount_total"]},
                  {"amount_paid", 0.0},
                  {"amount_return", 0.0},
                  {"tax_groups", priced["tax_groups"]},
                  {"payments", Json::array()},
                  {"invoice", false},
                  {"config_id", config["id"]}};
    section("sale_orders", true).push_back(order);
    m_store.save();
    order["duplicate"] = false;
    return order;
}

// ---- people, records, terminal -----------------------------------------------------------------------------

Json FakeModule::employeeLogin(const Json& config, const Json& kwargs) {
    // A failed login is answered with ok false and a code and not with an error, so the till can
    // show its PIN dialog again.
    if (config["module_pos_hr"] != true) {
        return Json{{"ok", false}, {"code", "HR_DISABLED"}};
    }
    const Json& id = kw(kwargs, "employee_id");
    const FakeEmployee* e = id.is_number_integer() ? m_data.employee(id.get<int64_t>()) : nullptr;
    if (!e || !contains(config["employee_ids"], e->id)) {
        return Json{{"ok", false}, {"code", "EMPLOYEE_NOT_ALLOWED"}};
    }
    Json& failures = section("pin_failures", false);
    const std::string key = std::to_string(e->id);
    // After five wrong PINs the right one is refused too. The count is in the saved state, so a
    // restart that keeps the state keeps the lock.
    if (failures.value(key, 0) >= 5) {
        return Json{{"ok", false}, {"code", "PIN_LOCKED"}};
    }
    // An employee without a PIN gets in whatever is sent. A success clears the count, so just the
    // wrong tries in a row add up.
    if (e->pin.empty() || textOf(kw(kwargs, "pin")) == e->pin) {
        failures.erase(key);
        m_store.save();
        return Json{{"ok", true}, {"employee", {{"id", e->id}, {"name", e->name}, {"role", e->role}}}};
    }
    // The fifth wrong try already answers PIN_LOCKED: the count goes from 4 to 5 here and is read
    // again for the code.
    failures[key] = failures.value(key, 0) + 1;
    m_store.save();
    return Json{{"ok", false}, {"code", failures[key].get<int>() >= 5 ? "PIN_LOCKED" : "BAD_PIN"}};
}

Json FakeModule::searchPartners(const Json& args, const Json& kwargs) const {
    const QString query = folded(arg(args, 1)).trimmed();
    const int64_t limit = kw(kwargs, "limit").is_number_integer() ? kw(kwargs, "limit").get<int64_t>() : 30;
    Json list = Json::array();
    // Takes a customer when one of the fields contains the query, and returns at the first hit so
    // that a match in two fields isn't listed twice. An empty query matches at the first field,
    // which lists the customers in their order up to the limit.
    auto consider = [&](const Json& r) {
        if (static_cast<int64_t>(list.size()) >= limit)
            return;
        for (const char* field : {"display_name", "phone", "mobile", "email", "vat", "barcode"}) {
            if (query.isEmpty() || folded(r.value(field, Json(false))).contains(query)) {
                list.push_back(r);
                return;
            }
        }
    };
    for (const auto& p : m_data.partners())
        consider(p.record);
    const Json& created = section("partners_created");
    if (created.is_array()) {
        for (const auto& r : created)
            consider(r);
    }
    return list;
}

// Finds the record that an earlier call made under the client's key. The key is kept in a section
// of its own and points to the kind and id of the record, so the record sent to clients doesn't
// carry it. A key that was used for another kind of record finds nothing.
const Json* FakeModule::keptUnder(const char* records, const Json& key) const {
    const Json& keys = section("client_keys");
    if (!key.is_string() || !keys.is_object() || !keys.contains(key.get<std::string>())) {
        return nullptr;
    }
    const Json& entry = keys.at(key.get<std::string>());
    if (entry.value("records", std::string()) != records) {
        return nullptr;
    }
    for (const auto& r : section(records)) {
        if (r.value("id", Json()) == entry.value("id", Json())) {
            return &r;
        }
    }
    return nullptr;
}

// Called right after the record was added and before the save, so both reach the store together.
// Without a key nothing is kept, and a repeated call makes a second record.
void FakeModule::keepUnder(const char* records, const Json& key, int64_t id) {
    if (key.is_string() && !key.get<std::string>().empty()) {
        section("client_keys", false)[key.get<std::string>()] = {{"records", records}, {"id", id}};
    }
}

Json FakeModule::createPartner(const Json& args, const Json& kwargs) {
    const Json& key = kw(kwargs, "uuid");
    // Comes before the checks of the values: the repeated call is answered with the customer as
    // stored, even if its values differ.
    if (const Json* earlier = keptUnder("partners_created", key)) {
        Json answer = *earlier;
        answer["duplicate"] = true;
        return answer;
    }
    const Json& values = arg(args, 1);
    const std::string name = values.is_object() ? textOf(values.value("name", Json(false))) : std::string();
    // A name of blanks alone is refused as well. Values that aren't an object give an empty name
    // and end here, so the reads below can count on an object.
    if (QString::fromStdString(name).trimmed().isEmpty()) {
        refuse("VALIDATION", "The customer needs a name.");
    }
    const int64_t id = m_store.nextId("partner", 5001);
    Json r = {{"id", id}, {"display_name", name}, {"name", name}};
    for (const char* field :
         {"phone", "mobile", "email", "vat", "street", "street2", "zip", "city", "country_name", "barcode"}) {
        const Json& v = values.value(field, Json(false));
        // An empty text is stored as false, as Odoo does for an empty field, so clients meet one
        // form for "not given".
        r[field] = v.is_string() && !v.get<std::string>().empty() ? v : Json(false);
    }
    r["pricelist_id"] = false;
    r["fiscal_position_id"] = false;
    section("partners_created", true).push_back(r);
    keepUnder("partners_created", key, r["id"].get<int64_t>());
    m_store.save();
    return r;
}

double FakeModule::listPrice(const Json& taxIds, double price, bool includesTax) const {
    // The shelf price the cashier typed, with or without the taxes, is an affine function of the list price (a
    // percentage scales it, a fixed amount adds to it): read it at two points and solve.
    const FakeTaxPricing pricing(m_data);
    const auto shelf = [&](double listPrice) {
        const Json line = pricing.price({{listPrice, 1, 0, taxIds.get<std::vector<int64_t>>()}})["lines"][0];
        return line[includesTax ? "price_subtotal_incl" : "price_subtotal"].get<double>();
    };
    // With 20 % on top and a fixed 0.50, a list price of 0 shows 0.50 and one of 1000 shows
    // 1200.50, so the slope is 1.2 and a typed 12.50 gives a list price of 10.00. The second point
    // is far out because the results are rounded to cents, and over 1000 that hardly moves the
    // slope.
    const double atZero = shelf(0);
    const double slope = (shelf(1000) - atZero) / 1000;
    // A slope of zero or less can't be solved for, so the typed price is kept as it is.
    return slope > 0 ? floatRound((price - atZero) / slope, 0.01) : price;
}

Json FakeModule::createProduct(const Json& config, const Json& args, const Json& kwargs) {
    if (config["corvel_allow_product_create"] != true) {
        refuse("PRODUCT_CREATE_DISABLED", "Product creation is not allowed on this point of sale.");
    }
    const Json& key = kw(kwargs, "uuid");
    // Before the barcode is checked, or a repeated call would find the barcode of its own product
    // and be refused.
    if (const Json* earlier = keptUnder("products_created", key)) {
        Json answer = *earlier;
        answer["duplicate"] = true;
        return answer;
    }
    const Json& values = arg(args, 1);
    const std::string name = values.is_object() ? textOf(values.value("name", Json(false))) : std::string();
    if (QString::fromStdString(name).trimmed().isEmpty()) {
        refuse("VALIDATION", "The product needs a name.");
    }
    const std::string barcode = textOf(values.value("barcode", Json(false)));
    if (!barcode.empty()) {
        // Barcodes are compared with generated and created products alike, as a scan has to lead
        // to one product. Without a barcode there is nothing to compare, and any number of
        // products may have none.
        bool used = false;
        for (const auto& p : m_data.products())
            used = used || p.barcode == barcode;
        const Json& created = section("products_created");
        if (created.is_array()) {
            for (const auto& r : created)
                used = used || r["barcode"] == barcode;
        }
        if (used) {
            refuse("BARCODE_EXISTS", "This barcode is already used by another product.");
        }
    }
    const int64_t id = m_store.nextId("product", m_data.productCount() + 1);
    // The till sends "tax_ids" (absent: the point of sale's default taxes), "pos_categ_id" (absent: none), "price"
    // and whether that price includes the taxes; the product stores the list price its taxes are computed from.
    const Json& taxes = values.value("tax_ids", Json(nullptr));
    // An empty list is taken as it is and means a product without taxes; the defaults apply when
    // no list is sent.
    const Json taxIds = taxes.is_array() ? taxes : config["corvel_default_sale_tax_ids"];
    const Json& categ = values.value("pos_categ_id", Json(nullptr));
    const double price = numberOf(values.value("price", Json(0)));
    // Taxes count as included unless the till says false outright.
    const bool includesTax = values.value("price_includes_tax", Json(true)) != false;
    // The record has the same members as a generated one, because both go out side by side in
    // loadProducts() and are read alike by priceLines(). The write date is the present time, so a
    // till that asks for changes since its last load gets the new product.
    Json r = {
        {"id", id},
        {"display_name", name},
        {"name", name},
        {"barcode", barcode.empty() ? Json(false) : Json(barcode)},
        {"default_code", values.value("default_code", Json(false)).is_string() ? values["default_code"] : Json(false)},
        {"uom_name", "Unité(s)"},
        {"lst_price", listPrice(taxIds, price, includesTax)},
        {"standard_price", numberOf(values.value("standard_price", Json(0)))},
        {"categ_id", 1},
        {"product_tmpl_id", id},
        {"taxes_id", taxIds},
        {"pos_categ_ids", categ.is_number_integer() ? Json::array({categ}) : Json::array()},
        {"is_storable", values.value("is_storable", false) == true},
        {"to_weight", false},
        {"is_combo", false},
        {"has_image", false},
        {"image_stamp", false},
        {"packagings", Json::array()},
        {"write_date", nowText()}};
    section("products_created", true).push_back(r);
    keepUnder("products_created", key, r["id"].get<int64_t>());
    m_store.save();
    return r;
}

Json FakeModule::loyaltyBalance(const Json& args) const {
    const int64_t id = intArg(arg(args, 1), "customer id");
    // An unknown customer is refused, since loyaltyPoints() would answer 0 for any id. The card id
    // follows the same rule as in submitOrder(), so both calls name the same card.
    if (!partner(id)) {
        refuse("PARTNER_NOT_FOUND", "Customer not found.");
    }
    return Json::array({{{"program_id", 1}, {"card_id", 50000 + id}, {"points", loyaltyPoints(id)}}});
}

Json FakeModule::logDeletedLines(const Json& args) {
    const Json& entries = arg(args, 1);
    if (!entries.is_array()) {
        refuse("BAD_REQUEST", "The deleted lines must be a list.");
    }
    Json& known = section("deleted_lines", true);
    Json accepted = Json::array();
    for (const auto& e : entries) {
        if (e.is_object() && e.value("client_uuid", Json(nullptr)).is_string()) {
            const std::string uuid = e["client_uuid"];
            // Each uuid is kept once, so a batch sent again adds nothing.
            if (std::find(known.begin(), known.end(), Json(uuid)) == known.end()) {
                known.push_back(uuid);
            }
            // Accepted whether it was new or known before: the till learns from the list which
            // entries it need not send again. Entries without a uuid are missing from it.
            accepted.push_back(uuid);
        }
    }
    m_store.save();
    return accepted;
}

// Starts a card payment that terminalStatus() then brings to its end. The call returns at once
// with "pending", as with a real terminal, and the till has to ask for the result.
Json FakeModule::terminalStart(const Json& args) {
    const int64_t methodId = intArg(arg(args, 1), "payment method");
    const Json* method = m_data.paymentMethod(methodId);
    if (!method || !(*method)["terminal"].is_string()) {
        refuse("PAYMENT_METHOD_UNSUPPORTED", "Unsupported payment method.");
    }
    const std::string reference = textOf(arg(args, 3));
    const double amount = numberOf(arg(args, 2), 0);
    if (reference.empty() || !(amount > 0)) {
        refuse("VALIDATION", "A card payment needs a reference and a positive amount.");
    }
    Json& terminal = section("terminal", false);
    const std::string key = std::to_string(methodId) + "|" + reference;
    // A start repeated under the same reference joins the payment that is running or approved, so
    // the card isn't charged twice. After a refusal or a cancel, the same reference starts afresh
    // and replaces the old record.
    if (terminal.contains(key) && (terminal[key]["status"] == "pending" || terminal[key]["status"] == "approved")) {
        return Json{{"ok", true}, {"status", terminal[key]["status"]}, {"reference", reference}};
    }
    const Json& outcomes = section("terminal_outcomes");
    std::string outcome = "approved";
    if (outcomes.is_object()) {
        // The outcome set for this reference goes first, then the one for all ("*"), and without
        // either the payment will be approved.
        outcome = outcomes.value(reference, outcomes.value("*", std::string("approved")));
    }
    // The point of sale is kept for terminalPaymentsUnused(), and used_by stays null until a sale
    // takes the payment.
    terminal[key] = {
        {"status", "pending"},   {"amount", amount},       {"polls", 0},
        {"outcome", outcome},    {"used_by", nullptr},     {"started_at", nowText()},
        {"method_id", methodId}, {"reference", reference}, {"config_id", intArg(arg(args, 0), "point of sale id")}};
    m_store.save();
    return Json{{"ok", true}, {"status", "pending"}, {"reference", reference}};
}

Json FakeModule::terminalStatus(const Json& args) {
    const int64_t methodId = intArg(arg(args, 1), "payment method");
    const std::string reference = textOf(arg(args, 2));
    Json& terminal = section("terminal", false);
    const std::string key = std::to_string(methodId) + "|" + reference;
    // A reference that was never started is told as unknown, with done false, so a till should
    // look at the status and not wait for the end.
    if (!terminal.contains(key)) {
        return Json{{"done", false}, {"approved", false}, {"cancelled", false}, {"status", "unknown"}};
    }
    Json& t = terminal[key];
    if (t["status"] == "pending") {
        // The first poll finds the card still in the reader; the next one gets the bank's answer.
        t["polls"] = t["polls"].get<int>() + 1;
        // Read again at each poll, so a test can decide the outcome while the payment is running.
        const Json& outcomes = section("terminal_outcomes");
        if (outcomes.is_object() && outcomes.contains(reference)) {
            t["outcome"] = outcomes[reference];
        }
        // An outcome of "pending" holds the payment open at any number of polls, until a test sets
        // another. Anything that is neither "pending" nor "refused" is approved.
        if (t["polls"].get<int>() >= 2 && t["outcome"] != "pending") {
            t["status"] = t["outcome"] == "refused" ? "refused" : "approved";
            if (t["status"] == "approved") {
                // The card details are worked out from the number and so are the same in each run:
                // 10000001 is odd and gives VISA, and times 7919 its last six digits are 007919.
                // The padding keeps the leading zeros.
                const int64_t n = m_store.nextId("card_transaction", 10000001);
                t["transaction_id"] = "PZ" + std::to_string(n);
                t["card_type"] = n % 2 ? "VISA" : "MASTERCARD";
                t["authorisation_code"] = pad((n * 7919) % 1000000, 6);
            }
        }
        m_store.save();
    }
    // Once it has left "pending" a payment doesn't change here any more, so further polls get the
    // same answer and draw no new number.
    const std::string status = t["status"];
    Json answer = {{"done", status != "pending"},
                   {"approved", status == "approved"},
                   {"cancelled", status == "cancelled"},
                   {"status", status},
                   {"amount", t["amount"]}};
    if (status == "approved") {
        answer["transaction_id"] = t["transaction_id"];
        answer["card_type"] = t["card_type"];
        answer["authorisation_code"] = t["authorisation_code"];
    }
    return answer;
}

// The payments the terminal approved for this point of sale that no order's payment holds: a till that lost the
// sale they were for takes them back from here.
Json FakeModule::terminalPaymentsUnused(const Json& config) const {
    Json unused = Json::array();
    const Json& terminal = section("terminal");
    if (!terminal.is_object()) {
        return unused;
    }
    const int64_t configId = config["id"].get<int64_t>();
    for (auto it = terminal.begin(); it != terminal.end(); ++it) {
        const Json& t = it.value();
        // A text in used_by is the uuid of the sale that holds the payment; null means that no
        // sale took it or that its sale was put back to draft. Missing members are read with
        // defaults, and such a record is left out.
        if (t.value("status", Json("")) != "approved" || t.value("used_by", Json(nullptr)).is_string() ||
            t.value("config_id", Json(0)) != configId) {
            continue;
        }
        unused.push_back({{"reference", t.value("reference", Json(""))},
                          {"payment_method_id", t.value("method_id", Json(0))},
                          {"amount", t.value("amount", Json(0))},
                          {"transaction_id", t.value("transaction_id", Json(""))},
                          {"card_type", t.value("card_type", Json(""))}});
    }
    return unused;
}

Json FakeModule::terminalCancel(const Json& args) {
    const int64_t methodId = intArg(arg(args, 1), "payment method");
    const std::string reference = textOf(arg(args, 2));
    Json& terminal = section("terminal", false);
    const std::string key = std::to_string(methodId) + "|" + reference;
    if (!terminal.contains(key)) {
        return Json{{"ok", false}, {"status", "unknown"}};
    }
    // Only a running payment can be cancelled. An approved one stays approved, so a cancel that
    // comes too late doesn't hide money already taken.
    if (terminal[key]["status"] == "pending") {
        terminal[key]["status"] = "cancelled";
        m_store.save();
    }
    // ok tells that the payment is cancelled now, and so a repeated cancel is answered with true
    // again. For an approved payment it is false, and the status tells the till what really
    // happened.
    return Json{{"ok", terminal[key]["status"] == "cancelled"}, {"status", terminal[key]["status"]}};
}

}  // namespace corvel::fake
