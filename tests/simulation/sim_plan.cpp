#include "sim_plan.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "sim_random.h"

namespace corvel::sim {

namespace {

struct Kind {
    const char* name;
    int weight;
    bool till;  // run by the till's process
};

// What a day is made of: mostly selling, with the shop's events among it.
const std::vector<Kind> kKinds = {
    {"scan", 8, true},           {"add", 8, true},           {"qty", 3, true},        {"price", 2, true},
    {"discount", 2, true},       {"delete", 4, true},        {"clear", 3, true},      {"hold", 4, true},
    {"recall", 4, true},         {"customer", 3, true},      {"reward", 2, true},     {"f9", 12, true},
    {"card", 9, true},           {"pay", 12, true},          {"receipt", 8, true},    {"sale_order", 2, true},
    {"refund", 3, true},         {"close_session", 1, true}, {"sync", 2, true},       {"beat", 3, true},
    {"wait", 2, true},           {"escape", 4, true},        {"escape_key", 2, true}, {"kill", 5, false},
    {"offline", 3, false},       {"online", 3, false},       {"backup", 3, false},    {"restore_own", 2, false},
    {"restore_other", 3, false}, {"damage", 2, false},       {"b_sell", 4, false},    {"b_backup", 2, false},
};

// A day leaning on the second workstation: its sales and backups, and its backups restored here, come often.
const std::map<std::string, int> kTwoTillsWeights = {
    {"b_sell", 10},
    {"b_backup", 6},
    {"restore_other", 8},
    {"kill", 2},
};

// The shop's other work, which the second grammar turns some operations into (one in nine), by these weights.
const std::vector<Kind> kLaterKinds = {
    {"change", 6, true},      // cash over the due, the change given
    {"cash_move", 3, true},   // cash put in or taken out of the drawer
    {"invoice", 3, true},     // a sale invoiced to its customer
    {"settings", 2, true},    // the settings opened and left
    {"close_refused", 1, true},  // a sale refused, then the session closed over it
};

// The newest kinds, which the third grammar turns some operations into (one in twelve), by these weights.
const std::vector<Kind> kNewestKinds = {
    {"reward_return", 3, true},  // a reward picked on a sale that returns goods: refused, the sale goes on
    {"wipe_cancel", 2, true},    // the wipe staged from the database page, then cancelled
    {"folder_copy", 2, false},   // the till's folder copied while it is stopped, the copy started on a second machine
};

// The writes a lost answer leaves in doubt, which the fourth grammar turns some operations into (one in twenty), by
// these weights: the cashier, told a cash move or a customer failed or may have been made, confirms again as the
// dialog offers.
const std::vector<Kind> kDoubtKinds = {
    {"cash_move", 3, true},     // cash put in or taken out of the drawer
    {"customer_new", 2, true},  // a customer created from the customer dialog
    {"refund", 2, true},        // a return from the orders page
};

// The call of each of those writes whose answer is lost.
const std::map<std::string, std::string> kDoubtCalls = {
    {"cash_move", "cash_in_out"},
    {"customer_new", "create_partner"},
    {"refund", "refund_order"},
};

// What the sixth grammar turns some operations into (one in fourteen, a draw of their own), by these weights: the
// paths where the till holds something a fault could take from it.
const std::vector<Kind> kAtRiskKinds = {
    {"card_hold", 4, true},        // the terminal silent, the cashier gives up waiting and holds the sale with its card
    {"damage_unsent", 2, false},   // an unsent sale's journal leaf damaged, mostly its page header only
    {"damage_held", 2, false},     // a card sale held, its payment approved, then the saved values damaged
    {"wipe_unsent", 2, false},     // the wipe asked over an unsent sale, then the restart that would apply it
};

// The calls each operation is likely to make, which its faults pick from.
const std::map<std::string, std::vector<std::string>> kCalls = {
    {"f9", {"submit_order", "submit_order", "submit_order", "get_order_status", "get_order"}},
    {"pay",
     {"submit_order", "submit_order", "terminal_payment_start", "terminal_payment_status", "terminal_payment_cancel",
      "get_order_status"}},
    {"card", {"submit_order", "terminal_payment_start", "terminal_payment_status", "terminal_payment_cancel"}},
    {"receipt",
     {"submit_order", "get_order_status", "get_order_status", "get_order_status", "get_order", "sale_order_status",
      "terminal_payment_status"}},
    {"escape", {"submit_order", "get_order_status", "terminal_payment_status", "terminal_payment_cancel"}},
    {"escape_key", {"submit_order", "get_order_status", "terminal_payment_cancel"}},
    {"kill",
     {"common.version", "common.authenticate", "get_server_info", "load_bootstrap", "get_session_state",
      "session_login", "employee_login", "submit_order", "get_order_status", "terminal_payment_status", "load_products",
      "load_stock"}},
    {"online", {"get_server_info", "submit_order", "get_order_status", "common.authenticate"}},
    {"beat", {"get_server_info", "submit_order", "get_order_status"}},
    {"sync", {"load_bootstrap", "load_products", "load_stock", "load_partners", "load_product_ids", "load_images"}},
    {"customer", {"search_partners", "get_loyalty_balance", "load_partners"}},
    {"reward", {"get_loyalty_balance"}},
    {"sale_order", {"create_sale_order", "create_sale_order", "sale_order_status"}},
    {"refund", {"list_orders", "get_order", "refund_order", "refund_order"}},
    {"close_session", {"get_closing_data", "close_session", "close_session", "session_report"}},
    {"restore_own", {"get_server_info", "submit_order", "session_login", "load_bootstrap"}},
    {"restore_other", {"get_server_info", "submit_order", "session_login", "load_bootstrap"}},
    {"damage", {"load_products", "load_bootstrap", "submit_order", "get_server_info"}},
};

// The calls of operations that make none of their own (the queue and the heartbeat run meanwhile, a sale held is
// sent on its recall...), and of the shop's later work: a fault on "*" meets the operation's first call, whatever
// it is. Drawn by the second grammar only.
const std::map<std::string, std::vector<std::string>> kLaterCalls = {
    {"scan", {"*", "submit_order", "get_order_status", "get_server_info"}},
    {"add", {"*", "submit_order", "get_order_status", "get_server_info"}},
    {"qty", {"*", "submit_order", "get_server_info"}},
    {"price", {"*", "submit_order", "get_server_info"}},
    {"discount", {"*", "submit_order", "get_server_info"}},
    {"delete", {"*", "submit_order", "get_server_info"}},
    {"clear", {"*", "submit_order", "terminal_payment_cancel", "terminal_payment_status"}},
    {"hold", {"*", "submit_order", "terminal_payment_status"}},
    {"recall", {"*", "submit_order", "terminal_payment_status", "get_order_status"}},
    {"wait", {"*", "get_server_info", "submit_order", "get_order_status"}},
    {"offline", {"*", "get_server_info", "submit_order"}},
    {"backup", {"*", "get_server_info", "submit_order"}},
    {"b_sell", {"submit_order", "submit_order", "get_order_status", "*"}},
    {"b_backup", {"*", "get_server_info", "submit_order"}},
    {"change", {"submit_order", "submit_order", "get_order_status", "*"}},
    {"cash_move", {"cash_in_out", "cash_in_out", "get_server_info", "*"}},
    {"invoice", {"invoice_order", "invoice_order", "get_invoice_pdf", "list_orders", "get_order", "*"}},
    {"settings", {"*", "get_server_info", "load_bootstrap"}},
    {"close_refused", {"submit_order", "get_closing_data", "close_session", "close_session", "get_order_status", "*"}},
    {"reward_return", {"*", "get_loyalty_balance", "submit_order", "submit_order"}},
    {"wipe_cancel", {"*", "submit_order", "get_order_status", "get_server_info"}},
    {"folder_copy", {"*", "session_login", "session_login", "get_server_info", "submit_order"}},
    {"customer_new", {"create_partner", "create_partner", "search_partners", "*"}},
    {"card_hold", {"*", "terminal_payment_status", "terminal_payment_start", "submit_order"}},
};

// The calls whose handling changes what the server holds: an answer "after acting" means something only for them.
const std::set<std::string> kActing = {"submit_order",
                                       "create_sale_order",
                                       "refund_order",
                                       "close_session",
                                       "open_session",
                                       "session_login",
                                       "terminal_payment_start",
                                       "terminal_payment_cancel",
                                       "invoice_order",
                                       "reset_order_to_draft",
                                       "cash_in_out",
                                       "employee_login",
                                       "create_partner",
                                       "create_product"};

// Answers no Odoo gives: of the wrong shape, or of the right shape with the wrong types.
Json wrongShape(Random& r) {
    switch (r.pick(7)) {
        case 0:
            return Json::object();
        case 1:
            return Json::array();
        case 2:
            return Json(nullptr);
        case 3:
            return Json(r.chance(50) ? 42 : -1);
        case 4:
            return Json("OK");
        case 5:
            return Json{{"id", "7"}, {"name", 12}, {"lines", "none"}, {"exists", "yes"}, {"amount_total", "12,50"}};
        default:
            return Json::array({Json::object()});
    }
}

// A figure no server sends, at a place the answer of that call carries one.
std::optional<std::pair<std::string, Json>> absurdFigure(const std::string& method, Random& r) {
    static const std::map<std::string, std::vector<std::string>> paths = {
        {"submit_order", {"/amount_total", "/amount_paid", "/lines/0/qty", "/lines/0/price_subtotal_incl", "/id"}},
        {"get_order", {"/amount_total", "/lines/0/qty", "/lines/0/refunded_qty", "/id"}},
        {"refund_order", {"/amount_total", "/amount_paid", "/id"}},
        {"get_order_status", {"/id", "/amount_total"}},
        {"get_closing_data", {"/default_cash_details/amount", "/orders_details/amount"}},
        {"session_login", {"/login_number"}},
        {"get_loyalty_balance", {"/0/points"}},
        {"terminal_payment_status", {"/amount"}},
    };
    const auto it = paths.find(method);
    if (it == paths.end()) {
        return std::nullopt;
    }
    static const std::vector<double> figures = {1e308, -1, 1e15, -1e15, 2147483648.0, 0.000001};
    return std::make_pair(r.of(it->second), Json(r.of(figures)));
}

// How long an answer is held, once past the time-out, the server acting meanwhile: the first grammar a moment past
// it; the second from just past it to minutes later (the till's time-outs scaled, as the day's), so that the server
// acts while the cashier goes on, after the till gave up on the call.
int heldFor(const std::string& method, Random& r, double timeoutScale, int grammar) {
    const int timeout = static_cast<int>(callTimeoutMs(method) * timeoutScale);
    if (grammar < 2) {
        return timeout + 600;
    }
    const int how = r.pick(10);
    if (how < 4) {
        return timeout + 100 + r.pick(900);  // just past
    }
    if (how < 7) {
        return timeout + static_cast<int>(r.pick(30000) * timeoutScale);  // within half a minute
    }
    return timeout + static_cast<int>((30000 + r.pick(270000)) * timeoutScale);  // minutes later
}

// extra draws what the second grammar adds, so that r draws what it drew in the first.
CallFault drawCall(const std::string& method, Random& r, double timeoutScale, int grammar, Random& extra) {
    CallFault call;
    call.method = method;
    Json& f = call.fault;
    // The first call of the operation, the second, or every one of them (a server that keeps answering so).
    const int which = r.pick(100);
    f = {{"method", method}, {"nth", which < 55 ? 1 : (which < 75 ? 2 : 0)}};
    const bool acting = kActing.count(method) > 0;
    if (drawsWhatTheTillKeeps(grammar) && (method == "get_order_status" || method == "sale_order_status") &&
        extra.chance(50)) {
        // A status answer that names this sale's reference but no uuid (a copy of the till, a restored journal
        // share references), or says "absent" while naming another order: neither is about this sale.
        f["kind"] = "result";
        if (extra.chance(50)) {
            f["result"] = {{"exists", true},
                           {"id", 990000 + extra.pick(1000)},
                           {"name", "$own_reference"},
                           {"pos_reference", "$own_reference"},
                           {"state", "paid"}};
            call.needsOwnReference = true;
            call.name = "this sale's reference without its uuid";
        } else {
            f["result"] = {{"exists", false}};
            call.needsOtherOrder = true;
            call.name = "absent, naming another order";
        }
        call.name =
            method + ": " + call.name + (f["nth"] == 0 ? ", every call" : (f["nth"] == 2 ? ", second call" : ""));
        return call;
    }
    const int draw = r.pick(100);
    if (draw < 34) {
        // The wrong shape, before the server acted or after.
        const bool after = acting && r.chance(50);
        const int how = r.pick(10);
        if (how < 6) {
            f["kind"] = "result";
            f["result"] = wrongShape(r);
            call.name = "answer " + f["result"].dump();
        } else if (how < 8) {
            f["kind"] = "body";
            f["body"] = "html";
            call.name = "an HTML page with status 200";
        } else if (how < 9) {
            f["kind"] = "body";
            f["body"] = r.chance(50) ? "json_array" : "invalid_utf8";
            call.name = "a body " + f["body"].get<std::string>();
        } else {
            f["kind"] = "status";
            f["status"] = r.chance(50) ? 502 : 500;
            call.name = "HTTP " + std::to_string(f["status"].get<int>());
        }
        if (after) {
            f["after"] = true;
            call.name += " after acting";
        }
    } else if (draw < (method == "get_order_status" || method == "sale_order_status" ? 60 : 44)) {
        // The right shape, naming another sale or order.
        if (method == "submit_order" && r.chance(50)) {
            f["kind"] = "result";
            f["result"] = {{"id", 990000 + r.pick(1000)},
                           {"name", "$order_reference"},
                           {"pos_reference", "$order_reference"},
                           {"uuid", "$new_uuid"},
                           {"state", "paid"},
                           {"amount_total", 1.0},
                           {"lines", Json::array()},
                           {"duplicate", false}};
            call.name = "this reference under another uuid, not acted";
        } else if ((method == "get_order_status" || method == "sale_order_status") && r.chance(60)) {
            // Answers to "is this sale in Odoo?" that name no sale, or say nothing readable.
            static const std::vector<Json> namesNone = {Json::object(), Json{{"exists", "yes"}}, Json{{"exists", true}},
                                                        Json{{"exists", 1}}, Json{{"exists", true}, {"id", "12"}}};
            f["kind"] = "result";
            f["result"] = r.of(namesNone);
            call.name = "answer " + f["result"].dump();
        } else {
            f["kind"] = "result";
            call.needsOtherOrder = true;
            call.name = "another order's record";
        }
    } else if (draw < 52) {
        if (const auto figure = absurdFigure(method, r)) {
            f["kind"] = "patch";
            f["path"] = figure->first;
            f["result"] = figure->second;
            call.name = "an absurd " + figure->first + " " + figure->second.dump();
        } else {
            f["kind"] = "close";
            call.name = "connection cut before acting";
        }
    } else if (draw < 62) {
        f["kind"] = "close";
        call.name = "connection cut before acting";
    } else if (draw < 72) {
        f["kind"] = acting ? "close_after" : "close";
        call.name = acting ? "connection cut after acting" : "connection cut";
    } else if (draw < 80) {
        // Held past the till's time-out; the server still acts, late.
        f["kind"] = "delay";
        f["delay_ms"] = heldFor(method, extra, timeoutScale, grammar);
        f["detached"] = true;
        call.name = "held " + std::to_string(f["delay_ms"].get<int>()) + " ms, past the time-out";
    } else if (draw < 86) {
        f["kind"] = r.chance(50) || !acting ? "exit" : "exit_after";
        call.endsServer = true;
        call.name = f["kind"] == "exit" ? "server down on the call" : "server down once it acted";
    } else if (draw < 93) {
        f["kind"] = "kill";
        f["after"] = acting && r.chance(50);
        call.killsTill = true;
        call.name =
            f["after"] == true ? "the till killed once the server acted" : "the till killed with the call in flight";
    } else if (draw < 97) {
        f["kind"] = "rpc_error";
        f["error"] = r.chance(50) ? "server_error" : "validation_error";
        call.name = "an Odoo error " + f["error"].get<std::string>();
    } else {
        f["kind"] = "refusal";
        static const std::vector<std::string> codes = {"NO_OPEN_SESSION", "SESSION_NOT_OPEN", "TOTAL_MISMATCH",
                                                       "VALIDATION"};
        f["code"] = r.of(codes);
        f["text"] = "Refused by the simulation";
        call.name = "refused " + f["code"].get<std::string>();
    }
    const std::string kind = f.value("kind", std::string());
    // A call whose answer the till does not read (a cash move's) is done once Odoo answers at all: an answer in
    // place of the real one comes once the server acted, as no Odoo answers without running the call. The same for
    // a fault on whichever call comes first, which may be one of them.
    static const std::set<std::string> answerNotRead = {"cash_in_out", "*"};
    if (answerNotRead.count(method) && (kind == "result" || kind == "body") &&
        f.value("after", false) != true) {
        f["after"] = true;
        call.name += " after acting";
    }
    if (kind == "kill" || kind == "exit" || kind == "exit_after" || kind == "delay") {
        // Once: the till or the server ends, or the call waits past its time-out, on one call only.
        if (f["nth"] == 0) {
            f["nth"] = 1;
        }
    }
    if (f["nth"] == 0) {
        call.name += ", every call";
    } else if (f["nth"] == 2) {
        call.name += ", second call";
    }
    call.name = method + ": " + call.name;
    return call;
}

// A fault that lets the server act on the call but leaves the till without its answer: the sign-in of a restart is
// then done on the server while the till has no new login number.
CallFault drawAnswerLost(const std::string& method, Random& r, double timeoutScale) {
    CallFault call;
    call.method = method;
    Json& f = call.fault;
    f = {{"method", method}, {"nth", 1}};
    switch (r.pick(4)) {
        case 0:
            f["kind"] = "close_after";
            call.name = "connection cut after acting";
            break;
        case 1:
            f["kind"] = "delay";
            f["delay_ms"] = static_cast<int>(callTimeoutMs(method) * timeoutScale) + 600;
            f["detached"] = true;
            call.name = "held past the time-out";
            break;
        case 2:
            f["kind"] = "result";
            f["result"] = wrongShape(r);
            f["after"] = true;
            call.name = "answer " + f["result"].dump() + " after acting";
            break;
        default:
            f["kind"] = "exit_after";
            call.endsServer = true;
            call.name = "server down once it acted";
            break;
    }
    call.name = method + ": " + call.name;
    return call;
}

// A write's answer lost once the server acted, at a pace of its own: cut, held past the time-out (just past it or
// minutes later, the server acting meanwhile), answered unreadably, or the server ending.
CallFault drawWriteAnswerLost(const std::string& method, Random& r, double timeoutScale) {
    CallFault call;
    call.method = method;
    Json& f = call.fault;
    f = {{"method", method}, {"nth", 1}};
    const int how = r.pick(100);
    if (how < 35) {
        f["kind"] = "close_after";
        call.name = "connection cut after acting";
    } else if (how < 70) {
        f["kind"] = "delay";
        f["delay_ms"] = heldFor(method, r, timeoutScale, 2);
        f["detached"] = true;
        call.name = "held " + std::to_string(f["delay_ms"].get<int>()) + " ms, past the time-out";
    } else if (how < 85) {
        f["kind"] = "result";
        f["result"] = wrongShape(r);
        f["after"] = true;
        call.name = "answer " + f["result"].dump() + " after acting";
    } else {
        f["kind"] = "exit_after";
        call.endsServer = true;
        call.name = "server down once it acted";
    }
    call.name = method + ": " + call.name;
    return call;
}

}  // namespace

bool writeInDoubt(const std::string& kind) {
    return kDoubtCalls.count(kind) > 0;
}

bool isTillOp(const std::string& kind) {
    for (const std::vector<Kind>* kinds : {&kKinds, &kLaterKinds, &kNewestKinds, &kAtRiskKinds}) {
        for (const Kind& k : *kinds) {
            if (kind == k.name) {
                return k.till;
            }
        }
    }
    return true;
}

const char* mixName(Mix mix) {
    return mix == Mix::twoTills ? "two-tills" : "usual";
}

std::optional<Mix> parseMix(const std::string& name) {
    if (name == "usual") {
        return Mix::usual;
    }
    if (name == "two-tills") {
        return Mix::twoTills;
    }
    return std::nullopt;
}

std::vector<Op> drawDay(uint64_t seed, int count, Mix mix, int grammar) {
    Random r(seed);
    std::vector<int> weights;
    for (const Kind& k : kKinds) {
        const auto leaned = kTwoTillsWeights.find(k.name);
        weights.push_back(mix == Mix::twoTills && leaned != kTwoTillsWeights.end() ? leaned->second : k.weight);
    }
    std::vector<Op> day;
    for (int i = 0; i < count; ++i) {
        Op op;
        op.index = i;
        op.kind = kKinds[r.weighted(weights)].name;
        op.seed = r.split();
        op.mix = mix;
        op.grammar = grammar;
        if (grammar >= 2 && isTillOp(op.kind)) {
            Random later(partSeed(op.seed, 12));
            if (later.chance(11)) {
                std::vector<int> laterWeights;
                for (const Kind& k : kLaterKinds) {
                    laterWeights.push_back(k.weight);
                }
                op.kind = kLaterKinds[later.weighted(laterWeights)].name;
            }
        }
        if (grammar >= 3) {
            Random newest(partSeed(op.seed, 14));
            if (newest.chance(8)) {
                std::vector<int> newestWeights;
                for (const Kind& k : kNewestKinds) {
                    newestWeights.push_back(k.weight);
                }
                op.kind = kNewestKinds[newest.weighted(newestWeights)].name;
            }
        }
        bool turned = false;
        if (drawsWritesInDoubt(grammar) && isTillOp(op.kind)) {
            Random doubt(partSeed(op.seed, 16));
            if (doubt.chance(5)) {
                std::vector<int> doubtWeights;
                for (const Kind& k : kDoubtKinds) {
                    doubtWeights.push_back(k.weight);
                }
                op.kind = kDoubtKinds[doubt.weighted(doubtWeights)].name;
                turned = true;
            }
        }
        if (drawsWhatTheTillKeeps(grammar) && !turned) {
            // The seventh draws it beside the fourth's turn, from a stream of its own.
            Random atRisk(partSeed(op.seed, grammar == 6 ? 16 : 20));
            if (atRisk.chance(7)) {
                std::vector<int> atRiskWeights;
                for (const Kind& k : kAtRiskKinds) {
                    atRiskWeights.push_back(k.weight);
                }
                op.kind = kAtRiskKinds[atRisk.weighted(atRiskWeights)].name;
            }
        }
        day.push_back(op);
    }
    return day;
}

std::vector<Op> selectOps(const std::vector<Op>& day, const std::optional<std::vector<int>>& indexes) {
    if (!indexes) {
        return day;
    }
    std::vector<Op> chosen;
    for (int index : *indexes) {
        if (index >= 0 && index < static_cast<int>(day.size())) {
            chosen.push_back(day[static_cast<size_t>(index)]);
        }
    }
    return chosen;
}

std::optional<std::vector<int>> parseIndexes(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<int> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string part = text.substr(at, end - at);
        const size_t dash = part.find('-');
        int first = 0;
        int last = 0;
        const auto read = [](const std::string& digits, int& value) {
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            return ec == std::errc() && ptr == digits.data() + digits.size() && !digits.empty();
        };
        if (dash == std::string::npos) {
            if (!read(part, first)) {
                return std::nullopt;
            }
            last = first;
        } else if (!read(part.substr(0, dash), first) || !read(part.substr(dash + 1), last) || last < first) {
            return std::nullopt;
        }
        for (int i = first; i <= last; ++i) {
            out.push_back(i);
        }
        at = end + 1;
    }
    return out;
}

std::string formatIndexes(const std::vector<int>& indexes) {
    std::string out;
    for (size_t i = 0; i < indexes.size();) {
        size_t j = i;
        while (j + 1 < indexes.size() && indexes[j + 1] == indexes[j] + 1) {
            ++j;
        }
        if (!out.empty()) {
            out += ",";
        }
        out += std::to_string(indexes[i]);
        if (j > i + 1) {
            out += "-" + std::to_string(indexes[j]);
        } else if (j == i + 1) {
            out += "," + std::to_string(indexes[j]);
        }
        i = j + 1;
    }
    return out;
}

int callTimeoutMs(const std::string& method) {
    static const std::map<std::string, int> timeouts = {
        {"load_bootstrap", 90000},
        {"load_products", 120000},
        {"load_product_ids", 90000},
        {"load_images", 120000},
        {"load_stock", 120000},
        {"load_partners", 90000},
        {"close_session", 180000},
        {"session_report", 90000},
        {"submit_order", 60000},
        {"create_sale_order", 90000},
        {"reset_order_to_draft", 90000},
        {"refund_order", 90000},
        {"get_invoice_pdf", 90000},
        {"terminal_payment_start", 40000},
        {"terminal_payment_status", 20000},
        {"common.version", 10000},
        {"db.list", 15000},
    };
    const auto it = timeouts.find(method);
    return it == timeouts.end() ? 30000 : it->second;
}

Op asMet(const Op& op, const Json& lastReport) {
    const auto receipt = lastReport.is_object() ? lastReport.find("receipt") : lastReport.end();
    const bool unconfirmed = lastReport.is_object() && receipt != lastReport.end() && receipt->is_object() &&
                             receipt->value("state", std::string()) == "SaleState.unconfirmed";
    // The cashier's way back and a pause press nothing on the receipt screen.
    if (!unconfirmed || !isTillOp(op.kind) || op.kind == "escape" || op.kind == "escape_key" || op.kind == "wait") {
        return op;
    }
    Op met = op;
    met.kind = "receipt";
    return met;
}

OpFaults drawFaults(const Op& op, double timeoutScale) {
    OpFaults faults;
    Random r(partSeed(op.seed, 1));
    // The restart after another workstation's backup is restored decides the login number the till numbers with: on
    // a day leaning on the two tills, its sign-in mostly loses its answer.
    const bool leaned = op.mix == Mix::twoTills && op.kind == "restore_other";
    const auto calls = kCalls.find(op.kind);
    Random extra(partSeed(op.seed, 10));
    std::set<std::string> used;
    if (leaned && r.chance(70)) {
        used.insert("session_login");
        faults.calls.push_back(drawAnswerLost("session_login", r, timeoutScale));
    }
    // A copied folder's first sign-in decides whether it numbers with a login number of its own: in the sixth
    // grammar and the seventh, its answer is often lost, so that the copy starts on what its files say it owns.
    if (op.kind == "folder_copy" && drawsWhatTheTillKeeps(op.grammar)) {
        Random copied(partSeed(op.seed, 19));
        if (copied.chance(50)) {
            used.insert("session_login");
            faults.calls.push_back(drawAnswerLost("session_login", copied, timeoutScale));
        }
    }
    if (calls != kCalls.end()) {
        // The receipt screen's buttons ask the server about a sale: their answers are where an outcome is decided.
        const int odds = op.kind == "receipt" ? 70 : 45;
        const int count = r.chance(odds) ? (r.chance(op.kind == "receipt" ? 40 : 20) ? 2 : 1) : 0;
        for (int i = 0; i < count; ++i) {
            const std::string& method = r.of(calls->second);
            if (used.insert(method).second) {
                faults.calls.push_back(drawCall(method, r, timeoutScale, op.grammar, extra));
            }
        }
    }
    if (op.kind == "receipt" && drawsResendsAndResumes(op.grammar)) {
        // "Not on the server" right after a send in doubt is not "never": the send again held past its time-out, the
        // server recording it after the check, which must cancel nothing until no send of the sale can still land.
        // The seventh draws it from a stream of its own, apart from the fourth's turn of the operation.
        Random c(partSeed(op.seed, op.grammar == 5 ? 16 : 21));
        if (c.chance(35)) {
            // In place of a fault the send drew already, so that the other calls' faults keep their order.
            const auto drawn = std::find_if(faults.calls.begin(), faults.calls.end(),
                                            [](const CallFault& call) { return call.method == "submit_order"; });
            used.insert("submit_order");
            CallFault call;
            call.method = "submit_order";
            const int delay = static_cast<int>(callTimeoutMs(call.method) * timeoutScale) +
                              static_cast<int>((30000 + c.pick(270000)) * timeoutScale);
            call.fault = {
                {"method", call.method}, {"nth", 1}, {"kind", "delay"}, {"delay_ms", delay}, {"detached", true}};
            call.name = "submit_order: held " + std::to_string(delay) + " ms, past the time-out, then the check";
            if (drawn != faults.calls.end()) {
                *drawn = std::move(call);
            } else {
                faults.calls.push_back(std::move(call));
            }
            faults.resendThenCheck = true;
        }
    }
    if (op.kind == "invoice" && drawsResendsAndResumes(op.grammar)) {
        faults.resumeAgain = Random(partSeed(op.seed, 17)).chance(50);
    }
    const auto later = kLaterCalls.find(op.kind);
    if (op.grammar >= 2 && later != kLaterCalls.end()) {
        // A stream of its own: the draws above stay those of the first grammar.
        Random l(partSeed(op.seed, 9));
        const int count = l.chance(45) ? (l.chance(20) ? 2 : 1) : 0;
        for (int i = 0; i < count; ++i) {
            const std::string& method = l.of(later->second);
            if (used.insert(method).second) {
                faults.calls.push_back(drawCall(method, l, timeoutScale, op.grammar, l));
            }
        }
    }
    const auto doubtCall = kDoubtCalls.find(op.kind);
    if (drawsWritesInDoubt(op.grammar) && doubtCall != kDoubtCalls.end()) {
        // A stream of its own: the write's answer mostly lost once the server acted, in place of what the
        // earlier grammars drew on that call.
        Random w(partSeed(op.seed, 17));
        if (w.chance(60)) {
            const std::string& method = doubtCall->second;
            std::erase_if(faults.calls, [&method](const CallFault& call) { return call.method == method; });
            faults.calls.push_back(drawWriteAnswerLost(method, w, timeoutScale));
        }
    }
    Random k(partSeed(op.seed, 2));
    if (isTillOp(op.kind) && op.kind != "wait" && k.chance(9)) {
        static const std::vector<std::string> tables = {"orders", "orders", "orders", "kv", "kv", "sequences"};
        faults.commitKill = CommitKillPlan{k.of(tables), 1 + k.pick(3), k.chance(50)};
    }
    Random t(partSeed(op.seed, 3));
    const int terminal = t.pick(100);
    faults.terminal = terminal < 68 ? "approved" : (terminal < 82 ? "refused" : (terminal < 95 ? "late" : "never"));
    if (op.kind == "card_hold" || op.kind == "damage_held") {
        // The terminal gives no answer while the cashier waits: approved after the cashier gave up, or never.
        faults.terminal = op.kind == "damage_held" || terminal < 70 ? "late" : "never";
    }
    return faults;
}

}  // namespace corvel::sim
