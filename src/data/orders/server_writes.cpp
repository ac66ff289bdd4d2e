/*
 * Holds two fixed tables of module method names: calls that change what the server keeps, each
 * with the key a repeat is recognised by and the way a doubtful answer is settled, and calls that
 * only read. Both are built on first use and then stay unchanged, and a name is looked up among
 * the changing calls by a plain scan. Nothing here sends a call: the carrier and settling texts
 * are prose that no code in these tables acts on.
 */
#include "data/orders/server_writes.h"

namespace corvel {

namespace {

// The texts go through fromLatin1, so they must stay ASCII: an accented letter saved as UTF-8
// would come out as two wrong characters. An absent settledBy stays nullopt instead of becoming an
// empty name, which keeps "asked again" distinct from a call to make.
ServerWrites::Write write(const char* method, ServerWrites::Key key, const char* carrier,
                          std::optional<const char*> settledBy, const char* settles) {
    return ServerWrites::Write{QString::fromLatin1(method), key, QString::fromLatin1(carrier),
                               settledBy ? std::optional<QString>(QString::fromLatin1(*settledBy)) : std::nullopt,
                               QString::fromLatin1(settles)};
}

}  // namespace

const std::vector<ServerWrites::Write>& ServerWrites::all() {
    using K = Key;
    // Built once, on the first call, and const from then on, so references to the table and
    // pointers into it stay good while the program runs. Each settledBy named here is also listed
    // in reads(): asking about a doubtful refund_order, for example, goes through
    // get_order_status, which changes nothing itself. A new settling call belongs in both places.
    static const std::vector<Write> writes = {
        write("submit_order", K::clientUuid, "the sale's \"uuid\" in the payload", "get_order_status",
              "the sale's uuid (then get_order for its record); absent counts only once no send of it can still "
              "land; the journal row keeps it unconfirmed and asks again"),
        write("create_sale_order", K::clientUuid, "the sale order's \"uuid\" in the payload", "sale_order_status",
              "the sale order's uuid; the journal row keeps it unconfirmed and asks again"),
        write("refund_order", K::clientUuid, "keyword \"uuid\", the refund's own", "get_order_status",
              "the refund's uuid (then get_order); a mark kept in the store asks again at every opening of the "
              "orders, and no other refund of that sale goes while it is in doubt"),
        write("cash_in_out", K::clientUuid, "keyword \"uuid\", the move's own", "cash_move_status",
              "the move's uuid; a mark kept in the store asks again whenever cash moves are opened, and no other "
              "move goes while it is in doubt"),
        write("create_partner", K::clientUuid, "keyword \"uuid\", given once by the customer form", std::nullopt,
              "sent again under the same uuid, which answers the customer already made (\"duplicate\")"),
        write("create_product", K::clientUuid, "keyword \"uuid\", given once by the product form", std::nullopt,
              "sent again under the same uuid, which answers the product already made (\"duplicate\")"),
        write("log_deleted_lines", K::clientUuid, "each entry's \"client_uuid\"", std::nullopt,
              "the entries are kept until the answer lists them as accepted, and sent again as they are"),
        write("invoice_order", K::recordState, "the order's id: an invoiced order is not invoiced again", "get_order",
              "the order's \"invoice\"; none after a call that may still run there stays maybe"),
        write("reset_order_to_draft", K::recordState, "the order's id and uuid: an order in draft is not reset",
              "get_order", "the order's state (draft: done)"),
        write("close_session", K::recordState, "the session's id: a closed session answers SESSION_CLOSED",
              "get_session_state", "the point of sale's session (none or another: closed; closing: maybe)"),
        write("open_session", K::recordState, "the point of sale: an open session answers itself", "get_session_state",
              "the point of sale's session at the next check"),
        write("terminal_payment_start", K::reference, "the payment method and the sale's terminal reference",
              "terminal_payment_status", "the payment by its reference; the line keeps the reference"),
        write("terminal_payment_cancel", K::reference, "the payment method and the sale's terminal reference",
              "terminal_payment_status", "the payment by its reference"),
        write("session_login", K::none, "none: each call gives the next login number", std::nullopt,
              "asked again: a number whose answer was lost is never used, and numbers need only differ"),
        write("employee_login", K::none, "none: it checks a PIN (the server counts failed ones)", std::nullopt,
              "asked again, or checked offline against the cached PIN"),
    };
    return writes;
}

const std::vector<QString>& ServerWrites::reads() {
    // The lambda runs once, when the static is first initialised, so the names are converted to
    // QString a single time and later calls return the same vector.
    static const std::vector<QString> reads = [] {
        std::vector<QString> names;
        for (const char* name :
             {"get_server_info", "list_configs", "load_bootstrap", "load_products", "load_product_ids", "load_images",
              "load_stock", "load_partners", "get_session_state", "get_closing_data", "session_report",
              "get_order_status", "sale_order_status", "cash_move_status", "list_orders", "get_order",
              "get_invoice_pdf", "search_partners", "get_loyalty_balance", "terminal_payment_status",
              // The approved terminal payments of a point of sale that no order's payment holds: a till whose saved
              // cart or held sale was lost takes back from it the payments they held.
              "terminal_payments_unused"}) {
            names.push_back(QString::fromLatin1(name));
        }
        return names;
    }();
    return reads;
}

// The match is exact and case-sensitive. Null means only that the name is not among the changing
// calls: find("get_order") passes every entry and gives null although get_order is a known read.
const ServerWrites::Write* ServerWrites::find(const QString& method) {
    for (const Write& w : all()) {
        if (w.method == method) {
            // Points into the static table, which is why the loop binds by reference; a copy made
            // by the loop would be gone once the function returns.
            return &w;
        }
    }
    return nullptr;
}

}  // namespace corvel
