#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_exception.h"
#include "core/json.h"
#include "core/json_type_error.h"
#include "data/models/session_info.h"
#include "printing/records/receipt_read.h"

namespace corvel {

// Where the server's answers are read against the shape their call expects. An answer of any other shape is the
// server's bad answer: one error, BAD_ANSWER, whose details name the call ("corvel.pos.api.submit_order: ..."),
// never a type error loose in a flow and never told as this workstation's own data. Every reader of a call's
// answer passes through here: the module client for the answer's outer shape, the services for what they read
// inside it.
class ServerAnswer {
public:
    // Login and receipt numbers are Odoo integer fields: 32-bit, numbered from 1.
    static constexpr int64_t kMaxServerInteger = 2147483647;

    // Amounts: the bound of the till's own readers of receipts and carts.
    static constexpr double kMaxFigure = ReceiptRead::kMaxFigure;

    // The name of a module call as the error tells it.
    static QString callName(const QString& method);

    // The server's bad answer to the call.
    static AppException fault(const QString& method, const QString& what);
    // Whether an error is the server's bad answer.
    static bool isFault(const AppException& error);

    // The answer as a map / a list of maps / a list of integers.
    static Json map(Json answer, const QString& method);
    static std::vector<Json> maps(Json answer, const QString& method);
    static std::vector<int64_t> ids(const Json& answer, const QString& method);
    // Records that the workstation keeps by their id: each a map whose "id" is a positive integer.
    static void requireIds(const std::vector<Json>& records, const QString& method);
    static void requireIds(const Json& records, const QString& method);
    // A login number: a positive integer within the server's integer range (a real is cut to its whole part).
    static int64_t loginNumber(const Json& answer, const QString& method);
    // A session record: a map whose id, which goes into every receipt reference, is a server integer.
    static SessionInfo session(const Json& record, const QString& method);
    // The "session" of a session state: a session record, or none (false or null).
    static std::optional<SessionInfo> sessionState(const Json& answer, const QString& method);

    // An answer that carries amounts (orders, a list of them, a session's report or closing data), checked whole:
    // every number in it finite and below kMaxFigure in size, every member that names an amount a number, every
    // one that names a group of figures a map or a list as its kind is, each of them possibly null or false (Odoo's
    // "none"), and the members named `required` present and not none. Returns the answer.
    static Json figures(Json answer, const QString& method, std::initializer_list<const char*> required = {});
    static std::vector<Json> figures(std::vector<Json> answer, const QString& method,
                                     std::initializer_list<const char*> required = {});
    // A record of a list read one by one (a product, a stock row) under the same rule: the reason it is the
    // server's bad answer ("corvel.pos.api.load_stock: /qty_available is 1e+308, not a figure below 10^13"), or none
    // when its figures can be used. Such a record is left out and told; the rest of the list is used.
    static std::optional<QString> recordFault(const Json& record, const QString& method,
                                              std::initializer_list<const char*> required = {});

    // Runs a reader over (part of) the call's answer; a reading error (a member of the wrong kind, text that is not
    // in its format) becomes the call's bad answer. Other errors (the database, the network) pass unchanged.
    template <typename Reader>
    static auto read(const QString& method, Reader&& reader) -> decltype(reader()) {
        try {
            return std::forward<Reader>(reader)();
        } catch (const AppException&) {
            throw;
        } catch (...) {
            rethrowAsFault(method, std::current_exception());
        }
    }

    // Whether an answer is about this order. A uuid is the order's own: an answer that carries one names the order
    // only when it is this one's, whatever reference it shows (a reference can be shared, a uuid cannot). An answer
    // with no uuid names the order by its reference ("pos_reference", or the name a module may give it). A map
    // naming nothing (an empty one, a bare id) names no order.
    static bool namesOrder(const Json& answer, const QString& uuid, const QString& reference);

    // What an answer to "does the server hold this order?" says. Only an explicit `"exists": false` that names no
    // other record (no other uuid, no id, no other reference) says it does not; only `"exists": true` with this
    // order's uuid says it does; any other answer (a map of other kinds, one naming another order, one naming this
    // order's reference only, one naming nothing) decides nothing.
    struct OrderStatus {
        enum class Holds { yes, no, unknown };
        Holds holds = Holds::unknown;
        // The answer, when it names the order; its figures out of bounds leave only the members that name it.
        Json record;
        // Why the answer decides nothing, for the log.
        QString doubt;
    };
    static OrderStatus orderStatus(const Json& answer, const QString& method, const QString& uuid,
                                   const QString& reference);

    // A record the server made for a request named by this uuid (a refund): the record, its figures within bounds,
    // naming that uuid and carrying its id. Any other answer is the call's bad answer.
    static Json recordOf(Json answer, const QString& method, const QString& uuid);

    // The answer to a session's close: true when it says this session is closed (the "session" it gives, if any, is
    // this one, and its figures are within bounds), false when it says the server did not close it ("successful"
    // false). Any other answer is the call's bad answer.
    static bool sessionClosed(const Json& answer, const QString& method, int64_t sessionId);

    // A record's id: a positive integer.
    static void requireId(const Json& record, const QString& method);
    // The error as the call's bad answer when it is a reading error; else rethrown as it is.
    [[noreturn]] static void rethrowAsFault(const QString& method, std::exception_ptr error);
};

}  // namespace corvel
