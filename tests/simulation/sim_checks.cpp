/*
 * Turns what a simulated day leaves behind (a till's SQLite journal, its logs, a printer spool,
 * the fake server's JSON state) into plain records, then holds those records against each other.
 * The readers come first and judge nothing; checkStep and checkEndOfDay take the gathered
 * StepView, change nothing in it, and return a list of violations, each with the rule broken and
 * the details. Journal and server data pass through the same helpers for lines and cash, so both
 * sides are compared in one form. checkStep makes room for work still under way, such as a
 * correction not sent yet, while checkEndOfDay expects the queues to be drained.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "data/store/sqlite_connection.h"
#include "sim_view.h"

namespace corvel::sim {

namespace {

// Reduces a JSON array of lines to sorted product and quantity pairs. Reward lines are left out on
// both sides, as are elements that are not objects. A product that is not an integer becomes 0 and
// a quantity that is not a number becomes 0.0, so a malformed line still shows up in the result
// instead of stopping the read. Anything but an array gives an empty list.
std::vector<SoldLine> linesOf(const Json& lines, const char* qtyKey) {
    std::vector<SoldLine> out;
    if (!lines.is_array()) {
        return out;
    }
    for (const Json& line : lines) {
        if (!line.is_object() || line.value("is_reward_line", false) == true) {
            continue;
        }
        const Json& product = line.value("product_id", Json(0));
        const Json& qty = line.value(qtyKey, Json(0));
        out.emplace_back(product.is_number_integer() ? product.get<int64_t>() : 0,
                         qty.is_number() ? qty.get<double>() : 0.0);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The fake server's one cash method (counted in the drawer); every other method is not.
constexpr int64_t kCashMethod = 1;

// Adds up the signed amounts paid with the cash method: payments of 20 and -3 by method 1 and 5 by
// method 2 give 17. A payment whose amount is missing or not a number adds nothing, and a value
// that is not an array counts as no cash.
double cashOf(const Json& payments) {
    double cash = 0;
    if (!payments.is_array()) {
        return cash;
    }
    for (const Json& payment : payments) {
        if (payment.is_object() && payment.value("payment_method_id", Json(0)) == kCashMethod &&
            payment.value("amount", Json()).is_number()) {
            cash += payment["amount"].get<double>();
        }
    }
    return cash;
}

// Each line is followed by a space, the last one too, and the violation texts rely on it: they
// append "holds " or "on the server" directly, as in "journaled 12x2 holds 12x1 on the server".
std::string linesText(const std::vector<SoldLine>& lines) {
    std::ostringstream out;
    for (const auto& [product, qty] : lines) {
        out << product << "x" << qty << " ";
    }
    return out.str();
}

// Sums each side per product, drops the products that come to nothing, then compares the two maps.
// Lines (5, 1) and (5, 2) on one side equal a single (5, 3) on the other. The order of the lines
// does not matter.
bool sameLines(std::vector<SoldLine> a, std::vector<SoldLine> b) {
    // Lines of one product may be merged on one side and apart on the other: compare quantities per product.
    std::map<int64_t, double> qa;
    std::map<int64_t, double> qb;
    for (const auto& [p, q] : a) {
        qa[p] += q;
    }
    for (const auto& [p, q] : b) {
        qb[p] += q;
    }
    // A product added and taken back, +1 and -1, is the same as a product that was not sold at
    // all, so its total is removed before the maps are compared. The erase call returns the next
    // iterator, because the erased one may not be advanced any more.
    for (auto it = qa.begin(); it != qa.end();) {
        it = std::fabs(it->second) < 1e-9 ? qa.erase(it) : std::next(it);
    }
    for (auto it = qb.begin(); it != qb.end();) {
        it = std::fabs(it->second) < 1e-9 ? qb.erase(it) : std::next(it);
    }
    // With equal sizes, finding each product of the first map in the second is enough: the second
    // then has no room for a product of its own. This holds only because the zero totals were
    // removed from both.
    if (qa.size() != qb.size()) {
        return false;
    }
    for (const auto& [p, q] : qa) {
        const auto it = qb.find(p);
        if (it == qb.end() || std::fabs(it->second - q) > 1e-6) {
            return false;
        }
    }
    return true;
}

// The reference's numbers, whatever prefix it has: "Order 00001-002-0003" -> "00001-002-0003".
std::string numbersOf(const std::string& reference) {
    // The search is for the last space, so a prefix of several words goes as a whole. A reference
    // without a space is returned as it stands, which makes a prefixed and a bare form of one
    // number compare equal.
    const size_t space = reference.rfind(' ');
    return space == std::string::npos ? reference : reference.substr(space + 1);
}

// Looks for fragments that exception texts of the JSON and standard libraries carry. The match is
// a case-sensitive substring search, so a message written for the cashier must not contain one of
// these fragments, even within a longer sentence.
bool looksRaw(const std::string& text) {
    static const char* marks[] = {"json.exception", "type_error",      "type must be",     "JsonTypeError",
                                  "[json",          "parse_error",     "out_of_range",     "std::",
                                  "basic_string",   "Unhandled error", "invalid_iterator", "what():"};
    for (const char* mark : marks) {
        if (text.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The sales whose cart carries this mark that count as sold: the server holds them, or a journal keeps them as sent
// or to be sent.
std::set<std::string> soldUnderMark(const StepView& view, const std::string& mark) {
    // A set of uuids, so a sale found both on the server and in a journal counts once, and more
    // than one element means that different sales came from one cart. Refunds are passed over. A
    // journal row counts in any status except "cancelled", a refused one ("conflict") included.
    std::set<std::string> sold;
    for (const ServerOrder& order : view.server.orders) {
        if (!order.refund && order.mark == mark) {
            sold.insert(order.uuid);
        }
    }
    for (const auto& [till, journal] : view.journals) {
        for (const JournalRow& row : journal.rows) {
            if (row.mark == mark && row.status != "cancelled") {
                sold.insert(row.uuid);
            }
        }
    }
    return sold;
}

}  // namespace

// Reads one till's database without writing to it. Orders and owed receipts are read in two
// separate attempts, so damage met by one does not hide what the other can still give. A failure
// in the orders is reported through readable and error instead of being thrown; rows already
// converted by then stay in the result.
Journal readJournal(const std::string& till, const std::string& databasePath) {
    Journal journal;
    try {
        SqliteConnection file(databasePath, SqliteConnection::Mode::readOnly);
        const SqlRows rows = file.query("SELECT uuid, status, reference, total, payload FROM orders");
        for (const SqlRow& row : rows) {
            // The column positions follow the SELECT above, so a column added there must keep the
            // order or the indexes move with it. A value that cannot be had as text or as a number
            // falls back to an empty string or 0.
            JournalRow out;
            out.till = till;
            out.uuid = row.at(0).toText().value_or("");
            out.status = row.at(1).toText().value_or("");
            out.reference = row.at(2).toText().value_or("");
            out.total = row.at(3).toReal().value_or(0);
            // With exceptions turned off, a payload that does not parse comes back as a discarded
            // value, which is not an object. The row is then kept with its status, reference and
            // total, but without mark, lines, cash or card references.
            const Json payload = Json::parse(row.at(4).toText().value_or("{}"), nullptr, false);
            if (payload.is_object()) {
                out.mark = payload.value("note", Json("")).is_string() ? payload.value("note", std::string()) : "";
                out.lines = linesOf(payload.value("lines", Json::array()), "qty");
                out.saleOrder = payload.value("corvel_kind", Json("")) == "sale_order";
                // The journal states the change apart from the payments, so it is taken off here:
                // 20.00 in cash with 7.50 returned leaves 12.50 in the drawer. That net figure is
                // what checkStep compares with the sum of the server's cash payments.
                const Json& change = payload.value("amount_return", Json(0));
                out.cashNet = cashOf(payload.value("payments", Json::array())) -
                              (change.is_number() ? change.get<double>() : 0.0);
                // These references tie a sale to its card payments. checkStep uses them to
                // recognize a destroyed sale that was sold again with the same payment.
                for (const Json& payment : payload.value("payments", Json::array())) {
                    if (payment.is_object() && payment.value("terminal_ref", Json()).is_string()) {
                        out.cardRefs.push_back(payment["terminal_ref"].get<std::string>());
                    }
                }
            }
            journal.rows.push_back(std::move(out));
        }
    } catch (const std::exception& error) {
        journal.readable = false;
        journal.error = error.what();
    }
    try {
        // The keys are collected in a local set and handed over only once the whole query has been
        // read. After a failure receiptsOwed stays unset, which checkEndOfDay takes as "not known"
        // and skips the till; an empty set would mean that nothing is owed.
        SqliteConnection file(databasePath, SqliteConnection::Mode::readOnly);
        std::set<std::string> owed;
        for (const SqlRow& row : file.query("SELECT key FROM kv WHERE key LIKE 'receipt.owed.%'")) {
            const std::string key = row.at(0).toText().value_or("");
            // The uuid is what follows the last dot: "receipt.owed.ab-12" gives "ab-12".
            owed.insert(key.substr(key.rfind('.') + 1));
        }
        journal.receiptsOwed = std::move(owed);
    } catch (const std::exception&) {
        // A page of the values damaged: the marks are not known.
    }
    return journal;
}

// Collects the uuids of the sales whose missing receipt a log line reports. The error code given
// to the iterator turns a logs folder that cannot be opened into an empty listing instead of an
// exception, so the result is then an empty set.
std::set<std::string> receiptsToldInLogs(const std::string& supportPath) {
    std::set<std::string> told;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(supportPath + "/logs", error)) {
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            if (line.find("never reached the printer") == std::string::npos) {
                continue;
            }
            // "Receipt of sale <reference> (<uuid>) never reached the printer"
            const size_t open = line.rfind('(');
            const size_t close = line.rfind(')');
            if (open != std::string::npos && close != std::string::npos && close > open) {
                // The last pair of parentheses is taken, so parentheses within the reference do no
                // harm. The length leaves out both signs: in "(ab-12)" the text starts one after
                // the opening sign and runs for close - open - 1 = 5 characters.
                told.insert(line.substr(open + 1, close - open - 1));
            }
        }
    }
    return told;
}

// Blank lines are dropped and the order of the file is kept. A file that cannot be opened gives an
// empty list, the same as a spool in which nothing was printed.
std::vector<std::string> readSpool(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Calling this marks the server as up, so it is meant for a state the server really returned. The
// state must be a JSON object, and so must each order, sale order, terminal entry and session in
// it: reading a named value from anything else throws. The untouched state is kept in raw.
ServerView readServer(const Json& state) {
    ServerView view;
    view.up = true;
    view.raw = state;
    const auto read = [](const Json& o, bool saleOrder) {
        ServerOrder order;
        order.id = o.value("id", Json(0)).is_number_integer() ? o["id"].get<int64_t>() : 0;
        order.uuid = o.value("uuid", Json("")).is_string() ? o["uuid"].get<std::string>() : "";
        order.reference = o.value("pos_reference", Json("")).is_string() ? o["pos_reference"].get<std::string>() : "";
        order.state = o.value("state", Json("")).is_string() ? o["state"].get<std::string>() : "";
        order.mark = o.value("general_note", Json("")).is_string() ? o["general_note"].get<std::string>() : "";
        order.total = o.value("amount_total", Json(0.0)).is_number() ? o["amount_total"].get<double>() : 0;
        order.lines = linesOf(o.value("lines", Json::array()), "qty");
        // An order is a refund when this field holds an order's integer id; false or an absent
        // field means an ordinary sale. Refunds are then left out of the sold carts and of the
        // card payment checks in checkStep.
        order.refund = o.value("refunded_order_id", Json(false)).is_number_integer();
        order.saleOrder = saleOrder;
        order.cashNet = cashOf(o.value("payments", Json::array()));
        // The server's key is longer than the journal's terminal_ref: checkStep matches the two by
        // the part after the last '|' separator.
        for (const Json& payment : o.value("payments", Json::array())) {
            if (payment.is_object() && payment.value("terminal_key", Json()).is_string()) {
                order.cardKeys.push_back(payment["terminal_key"].get<std::string>());
            }
        }
        return order;
    };
    // Orders and sale orders go into one list and are told apart by the saleOrder flag. Code that
    // walks the list must test the flag wherever a rule, such as the one on receipt references,
    // applies to orders alone.
    for (const Json& o : state.value("orders", Json::array())) {
        view.orders.push_back(read(o, false));
    }
    for (const Json& o : state.value("sale_orders", Json::array())) {
        view.orders.push_back(read(o, true));
    }
    const Json& terminal = state.value("terminal", Json::object());
    if (terminal.is_object()) {
        for (auto it = terminal.begin(); it != terminal.end(); ++it) {
            view.terminalStatus[it.key()] =
                it.value().value("status", Json("")).is_string() ? it.value()["status"].get<std::string>() : "";
            // A key gets an entry here only when the terminal names a user of the payment.
            // checkEndOfDay tests whether the entry exists, so storing an empty string for an
            // unused payment would make it look used.
            if (it.value().value("used_by", Json()).is_string()) {
                view.terminalUsedBy[it.key()] = it.value()["used_by"].get<std::string>();
            }
        }
    }
    for (const Json& s : state.value("sessions", Json::array())) {
        if (s.value("id", Json()).is_number_integer()) {
            view.sessionState[s["id"].get<int64_t>()] = s.value("state", Json("")).is_string() ? s["state"] : "";
        }
    }
    view.pricingMismatches = state.value("pricing_mismatches", Json::array());
    // The total counts every element, while the count per reason takes only the moves whose reason
    // is text. The two can therefore differ.
    view.cashMoves = static_cast<int>(state.value("cash_moves", Json::array()).size());
    for (const Json& move : state.value("cash_moves", Json::array())) {
        if (move.is_object() && move.value("reason", Json()).is_string()) {
            ++view.cashMovesByReason[move["reason"].get<std::string>()];
        }
    }
    return view;
}

// Checks the rules that must hold after any step, not just at the end. Each check adds to the list
// and lets the next ones run, so one cause can produce several violations. Comparisons that need
// the server's answer are skipped while it is down; those within the journals, the ledger and the
// screen still run.
std::vector<Violation> checkStep(const StepView& view) {
    std::vector<Violation> found;
    const ServerView& server = view.server;
    // Receipt numbers: one order per reference on the server, one sale per number among the workstations.
    if (server.up) {
        // The first order seen under a reference stays in the map, since emplace does not
        // overwrite. With three orders on one reference, the second and the third are each
        // reported against the first.
        std::map<std::string, std::string> byReference;
        for (const ServerOrder& order : server.orders) {
            if (order.saleOrder || order.reference.empty()) {
                continue;
            }
            const auto [it, fresh] = byReference.emplace(order.reference, order.uuid);
            if (!fresh) {
                found.push_back(Violation{"no two orders on the server share a receipt reference",
                                          order.reference + " names " + it->second + " and " + order.uuid});
            }
        }
    }
    if (view.ledger) {
        // Every sale ever journaled counts, a sale a restore took out of the journal included: its number was given.
        // A sale whose row a damaged page took before the server had it comes back as its cart, which the till
        // saved apart: sold again, with the same approved card payment, it is the same sale under its own number.
        const auto resold = [&](const LedgerSale& lost, const LedgerSale& again) {
            // The exception is narrow: the lost sale's row was destroyed, both sales belong to one
            // till, the server does not hold the lost one, and they share at least one card
            // reference. While the server is down its part of the test cannot be made and is left
            // out. A sale paid without a card has no reference to share and is not excused.
            if (!lost.destroyed || lost.row.till != again.row.till || (server.up && server.byUuid(lost.row.uuid))) {
                return false;
            }
            for (const std::string& card : lost.row.cardRefs) {
                if (std::find(again.row.cardRefs.begin(), again.row.cardRefs.end(), card) !=
                    again.row.cardRefs.end()) {
                    return true;
                }
            }
            return false;
        };
        // The key is the number without its prefix, so "Order 00001-002-0003" and "00001-002-0003"
        // collide. The pointers refer to the ledger's own entries, which stay in place because the
        // view is not changed here.
        std::map<std::string, const LedgerSale*> byNumber;
        for (const auto& [uuid, sale] : view.ledger->sales) {
            const JournalRow& row = sale.row;
            if (row.saleOrder || row.status == "cancelled") {
                continue;
            }
            const std::string number = numbersOf(row.reference);
            const auto [it, fresh] = byNumber.emplace(number, &sale);
            // Both directions are tried because the walk through the ledger does not tell which of
            // the two sales was lost and which was sold again.
            if (!fresh && !resold(*it->second, sale) && !resold(sale, *it->second)) {
                found.push_back(Violation{"a receipt number is given once",
                                          number + " is sale " + it->second->row.uuid + " on " +
                                              it->second->row.till + " and sale " + uuid + " on " + row.till});
            }
        }
    }
    if (server.up) {
        for (const auto& [till, journal] : view.journals) {
            for (const JournalRow& row : journal.rows) {
                // Null when the server has no order under this uuid. The tests below that read the
                // order check this pointer first.
                const ServerOrder* held = server.byUuid(row.uuid);
                if (row.status == "synced" && !held) {
                    found.push_back(Violation{
                        "a sale the journal holds as confirmed is on the server",
                        till + " " + row.reference + " (" + row.uuid + ") is synced, the server never got it"});
                }
                if (row.status == "cancelled" && held) {
                    found.push_back(Violation{"no sale the server holds is cancelled",
                                              till + " " + row.reference + " (" + row.uuid +
                                                  ") is cancelled, the server holds it as " + held->reference});
                }
                // A correction paid again while the server waits for it holds the draft's lines until it is sent.
                const bool correctionOnItsWay = held && held->state == "draft" && row.status != "synced";
                // Sale orders and corrections on their way are exempt. A draft on the server with
                // a "pending" row is left alone, while a draft with a "synced" row is compared,
                // because the journal then claims that the server has the new lines.
                if (held && !held->saleOrder && !correctionOnItsWay && !sameLines(row.lines, held->lines)) {
                    found.push_back(Violation{"every sale reaches the server with its own lines and amounts",
                                              row.reference + " (" + row.uuid + ") journaled " + linesText(row.lines) +
                                                  "holds " + linesText(held->lines) + "on the server"});
                }
                // A sale reset to draft for its correction has no payments on the server until it is paid again.
                if (held && !held->saleOrder && !row.saleOrder && held->state != "draft" &&
                    std::fabs(held->cashNet - row.cashNet) > 0.011) {
                    found.push_back(Violation{"the drawer holds what the server counts",
                                              row.reference + " (" + row.uuid + ") left " +
                                                  std::to_string(row.cashNet) + " in cash in the till's drawer, " +
                                                  std::to_string(held->cashNet) + " on the server"});
                }
                if (row.status == "conflict") {
                    // A refusal told to the cashier is the server's, and was the day's own doing.
                    if (held && view.delayedInFlight == 0) {
                        found.push_back(Violation{"a sale the till holds as refused is not on the server",
                                                  till + " " + row.reference + " (" + row.uuid +
                                                      ") is refused in the journal; the server holds it as " +
                                                      held->reference});
                    }
                    // An unset set means that the injected refusals are not known, and the check
                    // is skipped. An empty set is a statement that there were none, so any refused
                    // row is then a violation. Unlike the check before it, this one needs neither
                    // an order on the server nor an end to the delayed calls.
                    if (view.refusedUuids && !view.refusedUuids->count(row.uuid)) {
                        found.push_back(Violation{"every refusal the till meets was injected",
                                                  till + " " + row.reference + " (" + row.uuid +
                                                      ") is refused in the journal; the day injected no refusal on it"});
                    }
                }
                // The tolerance lets a difference of 0.01 pass with some room for floating-point
                // error: 12.50 against 12.51 is accepted, 12.50 against 12.52 is reported. The
                // cash comparison above uses the same limit.
                if (held && !held->saleOrder && !correctionOnItsWay && std::fabs(held->total - row.total) > 0.011) {
                    found.push_back(Violation{"every sale reaches the server with its own lines and amounts",
                                              row.reference + " (" + row.uuid + ") journaled at " +
                                                  std::to_string(row.total) + ", " + std::to_string(held->total) +
                                                  " on the server"});
                }
            }
        }
        // A move typed once is in the drawer once, whatever its answer met: a second one under the same reason
        // counts the cash twice.
        for (const auto& [reason, count] : server.cashMovesByReason) {
            if (count > 1) {
                found.push_back(Violation{"the drawer holds what the server counts",
                                          "the cash move \"" + reason + "\" is recorded " + std::to_string(count) +
                                              " times on the server"});
            }
        }
        // A card payment the terminal approved pays one sale, and only an approved one pays any.
        std::map<std::string, std::string> usedBy;
        for (const ServerOrder& order : server.orders) {
            if (order.refund) {
                continue;
            }
            for (const std::string& key : order.cardKeys) {
                const auto status = server.terminalStatus.find(key);
                // A key the terminal does not list is treated like one it did not approve. The
                // iterator is compared with end() first, here and in the text below, so a missing
                // entry is not read.
                if (status == server.terminalStatus.end() || status->second != "approved") {
                    found.push_back(
                        Violation{"every card payment a sale carries was approved at the terminal",
                                  order.reference + " carries " + key + ", which the terminal left " +
                                      (status == server.terminalStatus.end() ? "unknown" : status->second)});
                }
                // The map remembers the first order that carried the key. A key that appears twice
                // within one order is reported too, since the second emplace fails whatever order
                // it comes from.
                const auto [it, fresh] = usedBy.emplace(key, order.uuid);
                if (!fresh) {
                    found.push_back(Violation{"every approved terminal payment is used by exactly one order",
                                              key + " pays " + it->second + " and " + order.uuid});
                }
            }
        }
    }
    // A cart is sold once.
    {
        // The ledger adds the marks of sales whose rows have since left the journals. Empty marks
        // are left out, otherwise unrelated sales without a note would look like one cart sold
        // many times.
        std::set<std::string> marks;
        for (const auto& [till, journal] : view.journals) {
            for (const JournalRow& row : journal.rows) {
                if (!row.mark.empty()) {
                    marks.insert(row.mark);
                }
            }
        }
        if (view.ledger) {
            for (const auto& [uuid, sale] : view.ledger->sales) {
                if (!sale.row.mark.empty()) {
                    marks.insert(sale.row.mark);
                }
            }
        }
        for (const std::string& mark : marks) {
            const std::set<std::string> sold = soldUnderMark(view, mark);
            // A sale on the server and its own row in the journal share a uuid and give size 1. A
            // sale a on the server and a pending sale b under the same mark give size 2, which is
            // the cart sold twice.
            if (sold.size() > 1) {
                std::string uuids;
                for (const std::string& uuid : sold) {
                    uuids += uuid + " ";
                }
                found.push_back(Violation{"no cart is sold twice", "the cart " + mark + " is in the sales " + uuids});
            }
        }
    }
    // The sale screen never shows a sold cart.
    const Json& report = view.reportA;
    // Both conditions matter: the cart is judged only while the report says the sale screen is up,
    // and contains() must come before the lookup, because indexing a constant JSON object needs
    // the key to exist.
    if (report.value("on_sale", false) == true && report.contains("cart")) {
        const Json& cart = report["cart"];
        const std::string mark = cart.value("mark", std::string());
        const bool hasLines = !cart.value("lines", Json::array()).empty();
        const Json& edit = cart.value("edit_uuid", Json());
        if (hasLines && !mark.empty()) {
            const std::set<std::string> sold = soldUnderMark(view, mark);
            // A sale reopened for its correction, and a sale order whose answer kept its cart, are that cart's own.
            const Json& saleOrder = cart.value("sale_order_uuid", Json());
            for (const std::string& uuid : sold) {
                // A sold uuid is accepted if the cart names it as the sale it edits or as its own
                // sale order. The is_string tests come first because both values are null when the
                // cart has no such field, and reading null as a string would throw.
                if (!(edit.is_string() && edit.get<std::string>() == uuid) &&
                    !(saleOrder.is_string() && saleOrder.get<std::string>() == uuid)) {
                    found.push_back(Violation{"no sold cart is ever on the sale screen",
                                              "the sale screen shows the cart " + mark + " of the sale " + uuid});
                }
            }
        }
        if (server.up) {
            for (const Json& card : cart.value("terminal", Json::array())) {
                const std::string ref = card.value("ref", std::string());
                for (const ServerOrder& order : server.orders) {
                    // The order in draft this cart corrects: the card payment it was paid with comes back with its
                    // cart to pay the correction.
                    const bool corrected = edit.is_string() && edit.get<std::string>() == order.uuid &&
                                           order.state == "draft";
                    for (const std::string& key : order.cardKeys) {
                        // The key must end with the reference right after a '|'. For the reference
                        // "77", the key "x|77" matches and "x|177" does not, since a '1' stands
                        // before the match. Requiring the key to be longer than the reference
                        // keeps both positions within the string, and an empty reference is ruled
                        // out because it would match the end of any key.
                        if (!order.refund && !corrected && !ref.empty() && key.size() > ref.size() &&
                            key.compare(key.size() - ref.size(), ref.size(), ref) == 0 &&
                            key[key.size() - ref.size() - 1] == '|') {
                            found.push_back(Violation{
                                "no sold cart is ever on the sale screen",
                                "the sale screen holds the card payment " + ref + " that paid " + order.reference});
                        }
                    }
                }
            }
        }
    }
    // What the receipt screen says is what the journal and the server say.
    if (report.contains("receipt")) {
        const Json& receipt = report["receipt"];
        const std::string shown = receipt.value("state", std::string());
        const std::string uuid = receipt.value("uuid", std::string());
        // Stays null when the till's journal has no row for the uuid shown, and then nothing is
        // said about the receipt. The journal searched is that of "A", the till whose report this
        // is.
        const JournalRow* row = nullptr;
        const auto a = view.journals.find("A");
        if (a != view.journals.end()) {
            for (const JournalRow& r : a->second.rows) {
                if (r.uuid == uuid) {
                    row = &r;
                }
            }
        }
        if (row) {
            // Null has two meanings here, the server is down or it does not hold the sale. The
            // confirmed case therefore tests server.up again before it takes the missing order for
            // a fault.
            const ServerOrder* held = server.up ? server.byUuid(uuid) : nullptr;
            const bool confirmedShown = shown == "SaleState.confirmed";
            const bool rejectedShown = shown == "SaleState.rejected";
            const bool waitingShown = shown == "SaleState.pendingOffline" || shown == "SaleState.unconfirmed";
            if (confirmedShown && (row->status != "synced" || (server.up && !held))) {
                found.push_back(
                    Violation{"every outcome shown is the journal's and the server's",
                              "the receipt says confirmed, the journal says " + row->status +
                                  (server.up ? (held ? ", the server holds it" : ", the server never got it") : "")});
            }
            // Refused on screen requires exactly "cancelled" in the journal, so a row in
            // "conflict" does not satisfy it, and an order on the server contradicts it whatever
            // the journal says.
            if (rejectedShown && (row->status != "cancelled" || held)) {
                found.push_back(Violation{"every outcome shown is the journal's and the server's",
                                          "the receipt says refused, the journal says " + row->status +
                                              (held ? ", the server holds it" : "")});
            }
            // A waiting receipt contradicts only the two settled statuses. The server is not
            // consulted: it may already hold a sale whose answer has not reached the till.
            if (waitingShown && (row->status == "synced" || row->status == "cancelled")) {
                found.push_back(Violation{"every outcome shown is the journal's and the server's",
                                          "the receipt says " + shown + ", the journal says " + row->status});
            }
        }
    }
    for (const Json& text : report.value("texts", Json::array())) {
        if (text.is_string() && looksRaw(text.get<std::string>())) {
            found.push_back(Violation{"no error shown is a raw type error", text.get<std::string>()});
        }
    }
    // Only an explicit false counts; a report without this field is not judged. A server that is
    // down or faults still active excuse a cashier who cannot get back to an empty sale screen.
    if (report.contains("escaped") && report["escaped"] == false && server.up && !view.faultsActive) {
        found.push_back(
            Violation{"while the server answers, the cashier reaches an empty sale screen in a few operations",
                      "still on " + report.value("screen", std::string()) + " after " +
                          report.value("trail", Json::array()).dump()});
    }
    return found;
}

// Checks what must be settled once the day is over and the queues have been given time to drain;
// called earlier, it would report sales that are merely still waiting. A server that is down is
// itself a violation, and the checks that do not ask for server.up still run after it.
std::vector<Violation> checkEndOfDay(const StepView& view) {
    std::vector<Violation> found;
    const ServerView& server = view.server;
    if (!server.up) {
        found.push_back(Violation{"the day ends with the server up", "the server could not be started"});
    }
    // The count alone decides that there is a violation. The journal is searched only to name the
    // rows in the message, so a till without a journal in the view is still reported, with no
    // names after the number.
    for (const auto& [till, pending] : view.pendingByTill) {
        if (pending > 0) {
            std::string rows;
            const auto journal = view.journals.find(till);
            if (journal != view.journals.end()) {
                for (const JournalRow& row : journal->second.rows) {
                    if (row.status == "pending" || row.status == "conflict") {
                        rows += " " + row.reference + " (" + row.uuid + ", " + row.status +
                                (server.byUuid(row.uuid) ? ", on the server" : "") + ")";
                    }
                }
            }
            found.push_back(Violation{
                "every sale the till journaled reaches the server exactly once",
                till + " still has " + std::to_string(pending) + " sales to send once the queue drained:" + rows});
        }
    }
    if (view.ledger) {
        for (const auto& [uuid, sale] : view.ledger->sales) {
            // These two describe the journals as they are now, while sale.row is what the ledger
            // last saw. The difference matters for a row that is gone: present is then false, and
            // only the ledger can still tell its status.
            bool cancelledNow = false;
            bool present = false;
            for (const auto& [till, journal] : view.journals) {
                for (const JournalRow& row : journal.rows) {
                    if (row.uuid == uuid) {
                        present = true;
                        cancelledNow = row.status == "cancelled";
                    }
                }
            }
            const bool held = server.byUuid(uuid) != nullptr;
            // A sale the server refused waits for the cashier's correction (its "conflict"): it is settled, not lost.
            if (held || cancelledNow || sale.destroyed || sale.row.status == "conflict") {
                continue;
            }
            // A sale last seen cancelled has nothing to send, whatever took its row out of the journal since (a
            // damaged page the rows under it went with).
            if (!present && sale.row.status == "cancelled") {
                continue;
            }
            found.push_back(Violation{"every sale the till journaled reaches the server exactly once",
                                      sale.row.till + " " + sale.row.reference + " (" + uuid + ", " + sale.row.mark +
                                          ") never reached the server; last seen " + sale.row.status +
                                          (present ? "" : ", gone from the journal")});
        }
    }
    for (const auto& [key, status] : server.terminalStatus) {
        // A payment counts as used if the terminal names its user or if an order carries its key.
        // Refunds are not passed over in this search, unlike in checkStep, so a key found on a
        // refund settles it as well.
        if (status == "approved" && !server.terminalUsedBy.count(key)) {
            bool used = false;
            for (const ServerOrder& order : server.orders) {
                used = used || std::find(order.cardKeys.begin(), order.cardKeys.end(), key) != order.cardKeys.end();
            }
            if (!used) {
                found.push_back(Violation{"every approved terminal payment is used by exactly one order",
                                          key + " was approved and pays no sale at the end of the day"});
            }
        }
    }
    // Every sale the server confirmed has its receipt printed, or held as owed by the till (told on the last sale's
    // card, and at the next start, which tells it and holds it no longer). The print queue dies with a killed till:
    // only the printer's spool says what was printed, and only the till's own record (its marks, its logs of what a
    // start told) what it owes.
    if (server.up && view.printed && view.ledger) {
        // A till is judged only when its orders were readable and its owed marks are known.
        // Without the marks, a receipt the till does hold as owed would be reported as lost.
        for (const auto& [till, journal] : view.journals) {
            if (!journal.readable || !journal.receiptsOwed) {
                continue;
            }
            for (const JournalRow& row : journal.rows) {
                const ServerOrder* held = server.byUuid(row.uuid);
                // Only finished sales are held to this rule: confirmed in the journal, present on
                // the server, not a sale order on either side and not back in draft for a
                // correction.
                if (row.status != "synced" || row.saleOrder || !held || held->saleOrder || held->state == "draft") {
                    continue;
                }
                const auto sale = view.ledger->sales.find(row.uuid);
                if (sale != view.ledger->sales.end() && sale->second.receiptMarkLost) {
                    continue;
                }
                // A sale can have had other references before its present one, and its receipt may
                // have been printed under any of them. The numbers of all the references in the
                // ledger are therefore accepted, each without its prefix.
                std::set<std::string> numbers = {numbersOf(row.reference)};
                if (sale != view.ledger->sales.end()) {
                    for (const std::string& reference : sale->second.references) {
                        numbers.insert(numbersOf(reference));
                    }
                }
                // True when a spool line contains one of the sale's numbers with no digit right
                // after it. The test for npos comes before job[end] is read, and the cast to
                // unsigned char is needed because isdigit is undefined for negative values.
                const auto names = [&numbers](const std::string& job) {
                    for (const std::string& number : numbers) {
                        const size_t at = job.find(number);
                        const size_t end = at + number.size();
                        // The number whole: "-0001" is not "-00012".
                        if (!number.empty() && at != std::string::npos &&
                            (end == job.size() || !std::isdigit(static_cast<unsigned char>(job[end])))) {
                            return true;
                        }
                    }
                    return false;
                };
                const bool printed = std::any_of(view.printed->begin(), view.printed->end(), names);
                const bool told = view.receiptsTold && view.receiptsTold->count(row.uuid);
                // Any one of three proofs is enough: the number is in the spool, a log told the
                // sale's uuid, or the till still holds the mark. The last two go by uuid, so they
                // do not depend on the reference.
                if (!printed && !told && !journal.receiptsOwed->count(row.uuid)) {
                    found.push_back(Violation{"every sale the server confirmed has its receipt printed or told owed",
                                              till + " " + row.reference + " (" + row.uuid +
                                                  ") is confirmed; its receipt was never printed, and the till "
                                                  "neither holds it owed nor told it"});
                }
            }
        }
    }
    // A close told "maybe" is settled once the server answers: the till no longer sells in a session it closed.
    const Json& report = view.reportA;
    if (server.up && report.value("phase", std::string()) == "AppPhase.pos" && report.value("session_open", false) &&
        report.value("session", Json()).is_number_integer()) {
        // A session the server does not list is not judged; only one it lists as "closed"
        // contradicts a till that still reports it open.
        const auto state = server.sessionState.find(report["session"].get<int64_t>());
        if (state != server.sessionState.end() && state->second == "closed") {
            found.push_back(Violation{"every outcome shown is the journal's and the server's",
                                      "the server closed session " + std::to_string(state->first) +
                                          "; at the end of the day the till still sells in it"});
        }
    }
    // The server's own list of differences is taken as it is and reported as one violation,
    // however many entries it has.
    if (!server.pricingMismatches.empty()) {
        found.push_back(Violation{"the server prices every sale as the till did", server.pricingMismatches.dump()});
    }
    return found;
}

}  // namespace corvel::sim
