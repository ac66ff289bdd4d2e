/*
 * Turns a call's JSON answer into checked values, or into one kind of error whose details name the
 * call and what was found in place of the expected shape. The outer readers settle whether the
 * answer is a map, a list of maps or a list of ids, and the figure checks then walk the whole
 * tree, building a slash path as they descend so that a fault can say where it is. The readers for
 * sessions, orders and refunds build on both and add rules about ids and uuids. Most readers throw
 * at the first fault, while the order status reader reports doubt as a value and a single record's
 * fault can be had as text. No state is kept between calls, apart from constant name sets built on
 * first use.
 */
#include "data/rpc/server_answer.h"

#include <cmath>
#include <optional>
#include <set>

#include "core/format_error.h"
#include "core/json_read.h"

namespace corvel {

namespace {

// The JSON library's own word for the kind, such as "array" or "null", so a fault reads "the
// answer is array, not a map".
const char* kindOf(const Json& value) {
    return value.type_name();
}

// A number the server keeps in an integer field and counts from 1: 1 to 2^31-1, a real cut to its whole part. Any
// other number would make a reference the server never gave.
std::optional<int64_t> serverInteger(const Json& value) {
    // Stays empty when a branch finds the value unusable, so that text, null and out-of-range
    // numbers all end at the same refusal below.
    std::optional<int64_t> number;
    // Unsigned must be asked first: is_number_integer() is also true for unsigned values, and
    // reading a huge one as int64_t would wrap. 2^64-1 would come out as -1.
    if (value.is_number_unsigned()) {
        const uint64_t whole = value.get<uint64_t>();
        if (whole <= static_cast<uint64_t>(ServerAnswer::kMaxServerInteger)) {
            number = static_cast<int64_t>(whole);
        }
    } else if (value.is_number_integer()) {
        // A signed value is taken as it is; the shared range test below refuses zero, negatives
        // and anything too large.
        number = value.get<int64_t>();
    } else if (value.is_number_float()) {
        // The cut comes before the range test, so 2147483647.9 gives 2147483647 and passes, while
        // 0.9 gives 0 and is refused below. Finiteness and size are tested before the cast,
        // because casting a double that int64_t cannot hold is undefined.
        const double whole = std::trunc(value.get<double>());
        if (std::isfinite(whole) && std::fabs(whole) <= ServerAnswer::kMaxServerInteger) {
            number = static_cast<int64_t>(whole);
        }
    }
    if (!number || *number < 1 || *number > ServerAnswer::kMaxServerInteger) {
        return std::nullopt;
    }
    return number;
}

// Members that hold an amount, a price or a quantity in the answers that carry figures.
bool namesFigure(const std::string& key) {
    // Matching is exact and case-sensitive. A name listed here must hold a number, null or false
    // wherever it occurs in the tree, so adding one makes text under that name refuse the whole
    // answer. Numbers under names not listed are still held to the size bound.
    static const std::set<std::string> keys = {
        "amount",
        "amount_total",
        "amount_paid",
        "amount_tax",
        "amount_untaxed",
        "amount_return",
        "base",
        "price_unit",
        "price_subtotal",
        "price_subtotal_incl",
        "qty",
        "refunded_qty",
        "discount",
        "quantity",
        "opening",
        "expected",
        "counted",
        "difference",
        "payment_amount",
        "cash_difference",
        "sales_total",
        "refunds_total",
        "discount_total",
        "untaxed_total",
        "tax_total",
        "net_total",
        "cash_expected",
        "cash_counted",
        "cash_register_balance_start",
        "lst_price",
        "standard_price",
        "qty_available",
        "virtual_available",
        "free_qty",
    };
    return keys.contains(key);
}

// Members that group figures: a map, or a list, of them.
bool namesFigureMap(const std::string& key) {
    // Only the container's kind is decided by these names; what lies inside is checked by the
    // recursion in checkFigures.
    static const std::set<std::string> keys = {"orders_details", "default_cash_details", "cash"};
    return keys.contains(key);
}

bool namesFigureList(const std::string& key) {
    static const std::set<std::string> keys = {"lines", "payments", "moves", "non_cash_payment_methods", "tax_groups"};
    return keys.contains(key);
}

// Walks the value depth first and throws at the first fault. The path grows by one "/key" or
// "/index" at each level, so a bad quantity in the second line of an order is told as
// "/lines/1/qty". Text, booleans and null have nothing to check by themselves; whether they may
// stand under a given name is decided one level up, where the key is known.
void checkFigures(const Json& value, const std::string& path, const QString& method) {
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Written as "not below" rather than "at or above" so that NaN, for which every ordered
        // comparison is false, is refused too.
        if (!(std::fabs(number) < ServerAnswer::kMaxFigure)) {
            throw ServerAnswer::fault(method, QStringLiteral("%1 is %2, not a figure below 10^13")
                                                  .arg(QString::fromStdString(path.empty() ? "the answer" : path))
                                                  .arg(QString::fromStdString(value.dump().substr(0, 40))));
        }
    } else if (value.is_number_integer()) {
        // Integers beyond an amount's bound are ids or counts no Odoo field holds.
        const double number = value.is_number_unsigned() ? static_cast<double>(value.get<uint64_t>())
                                                         : static_cast<double>(value.get<int64_t>());
        // The conversion to double may round a very large integer, but such a value is far beyond
        // the bound, so the outcome is the same.
        if (!(std::fabs(number) < ServerAnswer::kMaxFigure)) {
            throw ServerAnswer::fault(method, QStringLiteral("%1 is %2, out of range")
                                                  .arg(QString::fromStdString(path.empty() ? "the answer" : path))
                                                  .arg(QString::fromStdString(value.dump().substr(0, 40))));
        }
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& key = it.key();
            const Json& member = it.value();
            const std::string at = path + "/" + key;
            // Odoo gives false for an empty field, so false and null both count as none. True is a
            // value: "amount": true is refused as not an amount.
            const bool none = member.is_null() || (member.is_boolean() && !member.get<bool>());
            const char* expected = nullptr;
            if (namesFigure(key) && !member.is_number()) {
                expected = "an amount";
            } else if (namesFigureMap(key) && !member.is_object()) {
                expected = "a map";
            } else if (namesFigureList(key) && !member.is_array()) {
                expected = "a list";
            }
            // The kind is checked before the descent, so a wrong container is told by its own name
            // rather than by something found inside it. A none passes here, and the call below
            // then finds nothing in it to check.
            if (expected != nullptr && !none) {
                throw ServerAnswer::fault(method, QStringLiteral("%1 is %2, not %3")
                                                      .arg(QString::fromStdString(at))
                                                      .arg(QString::fromLatin1(kindOf(member)))
                                                      .arg(QString::fromLatin1(expected)));
            }
            checkFigures(member, at, method);
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            checkFigures(value[i], path + "/" + std::to_string(i), method);
        }
    }
}

}  // namespace

namespace {

// Throws at the first name in `required` that is absent, null or false. Zero and empty text count
// as present. With an empty path the fault reads "/id is missing".
void checkRequired(const Json& record, const std::string& path, const QString& method,
                   std::initializer_list<const char*> required) {
    for (const char* key : required) {
        // A value that is not a map is given the end iterator, so each required name counts as
        // missing in it. With an empty `required` list such a value passes.
        const auto found = record.is_object() ? record.find(key) : record.end();
        if (found == record.end() || found->is_null() || (found->is_boolean() && !found->get<bool>())) {
            throw ServerAnswer::fault(
                method, QStringLiteral("%1/%2 is missing").arg(QString::fromStdString(path), QString::fromLatin1(key)));
        }
    }
}

}  // namespace

// Required members are tested before the figures, so when both are at fault the missing member is
// the one told. The answer comes back unchanged.
Json ServerAnswer::figures(Json answer, const QString& method, std::initializer_list<const char*> required) {
    checkRequired(answer, std::string(), method, required);
    checkFigures(answer, std::string(), method);
    return answer;
}

// Each element's index opens its path, as in "/3/qty is ...". One bad element refuses the whole
// list; recordFault() serves callers that drop single records instead.
std::vector<Json> ServerAnswer::figures(std::vector<Json> answer, const QString& method,
                                        std::initializer_list<const char*> required) {
    for (size_t i = 0; i < answer.size(); ++i) {
        checkRequired(answer[i], "/" + std::to_string(i), method, required);
        checkFigures(answer[i], "/" + std::to_string(i), method);
    }
    return answer;
}

// Runs the same two checks as figures() in the same order, but hands back the fault's details,
// which already carry the call's name. Only AppException is turned into text; any other exception
// passes through.
std::optional<QString> ServerAnswer::recordFault(const Json& record, const QString& method,
                                                 std::initializer_list<const char*> required) {
    try {
        checkRequired(record, std::string(), method, required);
        checkFigures(record, std::string(), method);
    } catch (const AppException& fault) {
        return fault.details();
    }
    return std::nullopt;
}

// The dot alone decides: "submit_order" becomes "corvel.pos.api.submit_order", while a name that
// already contains a dot is returned as it is.
QString ServerAnswer::callName(const QString& method) {
    // Module methods are named alone; the standard services and other models carry their own prefix.
    if (method.contains(QLatin1Char('.'))) {
        return method;
    }
    return QStringLiteral("corvel.pos.api.") + method;
}

// Builds the error without throwing it, so callers write `throw fault(...)`. The parts are joined
// with + rather than arg(), so a percent sign in text quoted from the server is not read as a
// placeholder.
AppException ServerAnswer::fault(const QString& method, const QString& what) {
    return AppException(QString::fromLatin1(ErrorCode::badAnswer), callName(method) + QStringLiteral(": ") + what);
}

// Goes by the error code alone, whichever call or reader raised it.
bool ServerAnswer::isFault(const AppException& error) {
    return error.code() == QLatin1String(ErrorCode::badAnswer);
}

Json ServerAnswer::map(Json answer, const QString& method) {
    if (!answer.is_object()) {
        throw fault(method, QStringLiteral("the answer is %1, not a map").arg(QString::fromLatin1(kindOf(answer))));
    }
    return answer;
}

// Each element's kind is checked before it is moved out. The answer is taken by value, so when a
// later element throws, only this function's own copy has been emptied.
std::vector<Json> ServerAnswer::maps(Json answer, const QString& method) {
    if (!answer.is_array()) {
        throw fault(method,
                    QStringLiteral("the answer is %1, not a list of maps").arg(QString::fromLatin1(kindOf(answer))));
    }
    std::vector<Json> list;
    list.reserve(answer.size());
    for (Json& element : answer) {
        if (!element.is_object()) {
            throw fault(
                method,
                QStringLiteral("an element of the answer is %1, not a map").arg(QString::fromLatin1(kindOf(element))));
        }
        list.push_back(std::move(element));
    }
    return list;
}

std::vector<int64_t> ServerAnswer::ids(const Json& answer, const QString& method) {
    if (!answer.is_array()) {
        throw fault(method,
                    QStringLiteral("the answer is %1, not a list of ids").arg(QString::fromLatin1(kindOf(answer))));
    }
    std::vector<int64_t> list;
    list.reserve(answer.size());
    for (const Json& element : answer) {
        // A real is refused even when it is whole, such as 5.0. Sign and range are not looked at
        // here.
        if (!element.is_number_integer()) {
            throw fault(
                method,
                QStringLiteral("an element of the answer is %1, not an id").arg(QString::fromLatin1(kindOf(element))));
        }
        list.push_back(element.get<int64_t>());
    }
    return list;
}

// Takes raw JSON, so it must settle first that this is a list and that each element is a map
// before it asks for ids.
void ServerAnswer::requireIds(const Json& records, const QString& method) {
    if (!records.is_array()) {
        throw fault(method, QStringLiteral("\"records\" is %1, not a list").arg(QString::fromLatin1(kindOf(records))));
    }
    for (const Json& record : records) {
        if (!record.is_object()) {
            throw fault(method, QStringLiteral("a record is %1, not a map").arg(QString::fromLatin1(kindOf(record))));
        }
        requireId(record, method);
    }
}

// Elements need no kind check of their own: find() on a value that is not a map gives the end
// iterator, and requireId() then tells the id as missing.
void ServerAnswer::requireIds(const std::vector<Json>& records, const QString& method) {
    for (const Json& record : records) {
        requireId(record, method);
    }
}

void ServerAnswer::requireId(const Json& record, const QString& method) {
    const auto id = record.find("id");
    // An unsigned id of 2^63 or more turns negative when read as int64_t, so the test for less
    // than 1 refuses it as well. There is no 32-bit limit here, unlike in session().
    if (id == record.end() || !id->is_number_integer() || id->get<int64_t>() < 1) {
        // The quoted value is cut to 40 characters so that a large member cannot flood the
        // message.
        throw fault(method, QStringLiteral("a record's \"id\" is %1, not a positive integer")
                                .arg(id == record.end() ? QStringLiteral("missing")
                                                        : QString::fromStdString(id->dump().substr(0, 40))));
    }
}

int64_t ServerAnswer::loginNumber(const Json& answer, const QString& method) {
    const auto found = answer.is_object() ? answer.find("login_number") : answer.end();
    // Settling the kind here means that an empty result from serverInteger() below can only be a
    // range fault, which has its own message. A login number of 7.9 is then taken as 7.
    if (!answer.is_object() || found == answer.end() || !found->is_number()) {
        throw fault(method, QStringLiteral("\"login_number\" is missing or not a number"));
    }
    const std::optional<int64_t> number = serverInteger(*found);
    if (!number) {
        throw fault(method, QStringLiteral("\"login_number\" %1 is not a login number (1 to %2)")
                                .arg(QString::fromStdString(found->dump().substr(0, 40)))
                                .arg(kMaxServerInteger));
    }
    return *number;
}

SessionInfo ServerAnswer::session(const Json& record, const QString& method) {
    if (!record.is_object()) {
        throw fault(method, QStringLiteral("the session is %1, not a map").arg(QString::fromLatin1(kindOf(record))));
    }
    const auto id = record.find("id");
    // Stricter than loginNumber(): serverInteger() would cut a real, so the integer test comes
    // first and an id of 12.0 is refused.
    if (id == record.end() || !id->is_number_integer() || !serverInteger(*id)) {
        throw fault(method, QStringLiteral("the session's \"id\" is %1, not a session id")
                                .arg(id == record.end() ? QStringLiteral("missing")
                                                        : QString::fromStdString(id->dump().substr(0, 40))));
    }
    return SessionInfo(record);
}

std::optional<SessionInfo> ServerAnswer::sessionState(const Json& answer, const QString& method) {
    const auto found = answer.is_object() ? answer.find("session") : answer.end();
    // An answer without the member is a fault, whereas a member that is null or false is a proper
    // "no session". Keeping the two apart stops a malformed answer from passing as no open
    // session.
    if (!answer.is_object() || found == answer.end()) {
        throw fault(method, QStringLiteral("the answer has no \"session\""));
    }
    if (found->is_null() || (found->is_boolean() && !found->get<bool>())) {
        return std::nullopt;
    }
    return session(*found, method);
}

bool ServerAnswer::namesOrder(const Json& answer, const QString& uuid, const QString& reference) {
    if (!answer.is_object()) {
        return false;
    }
    // Once a uuid other than null or false is present, it decides alone and the references are
    // never reached. One that is not text, or is empty text, matches no order.
    if (const Json* own = JsonRead::member(answer, "uuid");
        own && !own->is_null() && !(own->is_boolean() && !own->get<bool>())) {
        return own->is_string() && !uuid.isEmpty() && QString::fromStdString(own->get<std::string>()) == uuid;
    }
    // An empty expected reference matches nothing, so an order without a reference is not taken to
    // be the one an unnamed answer is about.
    const auto holds = [&answer](const char* key, const QString& expected) {
        return !expected.isEmpty() && JsonRead::qtext(answer, key) == expected;
    };
    return holds("pos_reference", reference) || holds("name", reference);
}

namespace {

// The members of a status answer that name the order, as the server gave them.
Json namingMembers(const Json& answer) {
    Json kept = Json::object();
    for (const char* key : {"exists", "id", "uuid", "name", "pos_reference", "state"}) {
        const auto found = answer.find(key);
        if (found != answer.end() && (found->is_string() || found->is_boolean() ||
                                      (found->is_number_integer() && serverInteger(*found).has_value()))) {
            kept[key] = *found;
        }
    }
    return kept;
}

}  // namespace

// Faults in the answer are returned as `doubt`, with `holds` left at unknown, rather than thrown.
// The order of the tests matters: the kind of answer, then `exists`, then whom the answer names,
// and only after that are yes or no set.
ServerAnswer::OrderStatus ServerAnswer::orderStatus(const Json& answer, const QString& method, const QString& uuid,
                                                    const QString& reference) {
    OrderStatus status;
    if (!answer.is_object()) {
        status.doubt =
            callName(method) + QStringLiteral(": the answer is %1, not a map").arg(QString::fromLatin1(kindOf(answer)));
        return status;
    }
    const auto exists = answer.find("exists");
    if (exists == answer.end() || !exists->is_boolean()) {
        status.doubt =
            callName(method) + QStringLiteral(": \"exists\" is %1, not true or false")
                                   .arg(exists == answer.end() ? QStringLiteral("missing")
                                                               : QString::fromStdString(exists->dump().substr(0, 40)));
        return status;
    }
    // Null, false and empty text count as not given. Any other value does count, so an id of 0 is
    // enough to make an absent answer doubtful.
    const auto given = [&answer](const char* key) {
        const Json* value = JsonRead::member(answer, key);
        return value != nullptr && !value->is_null() && !(value->is_boolean() && !value->get<bool>()) &&
               !(value->is_string() && value->get<std::string>().empty());
    };
    // An empty expected text never matches, so a request without a uuid can never be answered yes.
    const auto isText = [&answer](const char* key, const QString& expected) {
        const Json* value = JsonRead::member(answer, key);
        return !expected.isEmpty() && value != nullptr && value->is_string() &&
               QString::fromStdString(value->get<std::string>()) == expected;
    };
    const bool ownUuid = isText("uuid", uuid);
    if (!exists->get<bool>()) {
        // "Absent" is about this order only when it names no other record: no other uuid, no record id, no other
        // reference.
        const bool namesAnother = (given("uuid") && !ownUuid) || given("id") ||
                                  (given("pos_reference") && !isText("pos_reference", reference)) ||
                                  (given("name") && !isText("name", reference));
        if (namesAnother) {
            status.doubt = callName(method) + QStringLiteral(": an absent answer naming another record: ") +
                           QString::fromStdString(answer.dump().substr(0, 120));
            return status;
        }
        status.holds = OrderStatus::Holds::no;
        return status;
    }
    // A reference can be shared (a copy of the till, a restored journal); only the uuid is the order's own.
    if (!ownUuid) {
        status.doubt = callName(method) + QStringLiteral(": the record names no order of this uuid: ") +
                       QString::fromStdString(answer.dump().substr(0, 120));
        return status;
    }
    // Set before the figures are read, so that a bad amount reduces the record but cannot turn an
    // order the server holds back into an unknown one.
    status.holds = OrderStatus::Holds::yes;
    try {
        status.record = figures(answer, method);
    } catch (const AppException&) {
        status.record = namingMembers(answer);
    }
    // The server's id goes into later calls (the order's record, its invoice): one no Odoo gives is left out.
    if (const auto id = status.record.find("id"); id != status.record.end() && !serverInteger(*id)) {
        status.record.erase(id);
    }
    return status;
}

// map() goes first so that an answer of the wrong kind is told as such, not as a missing "id".
// figures() then refuses an id that is null or false, and requireId() one that is not a positive
// integer. The uuid is compared last, and an absent or non-text one is refused like a different
// one.
Json ServerAnswer::recordOf(Json answer, const QString& method, const QString& uuid) {
    Json record = figures(map(std::move(answer), method), method, {"id"});
    requireId(record, method);
    const Json* own = JsonRead::member(record, "uuid");
    if (own == nullptr || !own->is_string() || QString::fromStdString(own->get<std::string>()) != uuid) {
        throw fault(method, QStringLiteral("the record names no request of this uuid: ") +
                                QString::fromStdString(record.dump().substr(0, 120)));
    }
    return record;
}

bool ServerAnswer::sessionClosed(const Json& answer, const QString& method, int64_t sessionId) {
    // The figures are checked before "successful" is read, so an answer with an amount out of
    // bounds throws even when it says the session was not closed.
    const Json checked = figures(map(answer, method), method);
    const auto successful = checked.find("successful");
    if (successful == checked.end() || !successful->is_boolean()) {
        throw fault(method,
                    QStringLiteral("\"successful\" is %1, not true or false")
                        .arg(successful == checked.end() ? QStringLiteral("missing")
                                                         : QString::fromStdString(successful->dump().substr(0, 40))));
    }
    if (!successful->get<bool>()) {
        return false;
    }
    // The session is looked at only after a success, and may be absent, null or false, in which
    // case "successful" alone decides. If one is given it must be a proper session record with the
    // expected id: a close of session 5 answered with session 6 throws rather than returning true.
    const Json* closed = JsonRead::member(checked, "session");
    if (closed != nullptr && !closed->is_null() && !(closed->is_boolean() && !closed->get<bool>())) {
        const SessionInfo named = session(*closed, method);
        if (named.id() != sessionId) {
            throw fault(method, QStringLiteral("the closed session is %1, not %2").arg(named.id()).arg(sessionId));
        }
    }
    return true;
}

// Rethrows the stored exception to sort it by type, so `error` must hold one. The three kinds of
// reading error leave as the call's fault with their own text as the reason; any other type
// matches no handler and leaves unchanged. Either way the function does not return.
void ServerAnswer::rethrowAsFault(const QString& method, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const JsonTypeError& e) {
        throw fault(method, QString::fromStdString(e.what()));
    } catch (const FormatError& e) {
        throw fault(method, QString::fromStdString(e.what()));
    } catch (const Json::exception& e) {
        throw fault(method, QString::fromStdString(e.what()));
    }
}

}  // namespace corvel
