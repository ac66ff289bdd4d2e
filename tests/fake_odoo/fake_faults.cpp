/*
 * Turns fault descriptions, given as JSON or as short command-line text, into Fault values and
 * decides which of them applies to a call. Text that is not a JSON object is first rewritten as
 * one, so both forms end in the same checks in fromJson. FakeFaults keeps the faults keyed by
 * method name, and match both looks one up and advances its counters, so it has to run once per
 * call. The placeholders in a result are not filled in when the fault is read but by resolve,
 * which needs the arguments and the answer of the actual call.
 */
#include "fake_faults.h"

#include <QUuid>
#include <stdexcept>

#include "fake_module.h"

namespace corvel::fake {

namespace {

// Read in both directions: kindOf looks up the name, nameOf the kind. A new kind needs a row here,
// or kindOf rejects its name and toJson writes it as "?".
const std::vector<std::pair<std::string, Fault::Kind>> kKinds = {{"delay", Fault::Kind::delay},
                                                                 {"status", Fault::Kind::status},
                                                                 {"body", Fault::Kind::body},
                                                                 {"rpc_error", Fault::Kind::rpcError},
                                                                 {"refusal", Fault::Kind::refusal},
                                                                 {"result", Fault::Kind::result},
                                                                 {"patch", Fault::Kind::patch},
                                                                 {"close", Fault::Kind::close},
                                                                 {"close_after", Fault::Kind::closeAfter},
                                                                 {"exit", Fault::Kind::exit},
                                                                 {"exit_after", Fault::Kind::exitAfter},
                                                                 {"flood", Fault::Kind::flood},
                                                                 {"pad", Fault::Kind::pad},
                                                                 {"kill", Fault::Kind::kill}};

// Accepts "rpc" as a second spelling of "rpc_error". The alias stays out of the table, so nameOf
// gives back the long form.
Fault::Kind kindOf(const std::string& name) {
    for (const auto& [text, kind] : kKinds) {
        if (text == name) {
            return kind;
        }
    }
    if (name == "rpc") {
        return Fault::Kind::rpcError;
    }
    throw std::invalid_argument("unknown fault kind: " + name);
}

std::string nameOf(Fault::Kind kind) {
    for (const auto& [text, k] : kKinds) {
        if (k == kind) {
            return text;
        }
    }
    return "?";
}

// Arrays are searched element by element, but of an object just its own "uuid" member is compared,
// not what lies deeper inside. The arguments themselves are depth 0, so in [[{"uuid": "u"}]] the
// object is found at depth 2, while a value at depth 4 is no longer looked at.
bool carriesUuid(const Json& value, const std::string& uuid, int depth = 0) {
    if (depth > 3) {
        return false;
    }
    if (value.is_string()) {
        return value.get<std::string>() == uuid;
    }
    if (value.is_array()) {
        for (const auto& v : value) {
            if (carriesUuid(v, uuid, depth + 1)) {
                return true;
            }
        }
    }
    if (value.is_object()) {
        auto it = value.find("uuid");
        return it != value.end() && *it == uuid;
    }
    return false;
}

// std::stoi stops at the first character that is no digit and would read "3000ms" as 3000.
// Comparing the count of characters used with the length rejects such text, and stoi itself throws
// on an empty one.
int toInt(const std::string& text) {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size()) {
        throw std::invalid_argument("not a number: " + text);
    }
    return value;
}

}  // namespace

std::optional<QByteArray> Fault::bodyPreset(const std::string& name) {
    if (name == "html") {
        return QByteArray(
            "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
            "<body><h1>Bad Gateway</h1><p>nginx</p></body></html>\n");
    }
    if (name == "json_array") {
        return QByteArray(R"([{"jsonrpc":"2.0","id":1,"result":true}])");
    }
    // The byte e9 opens a three-byte UTF-8 sequence but a space follows it, and ff and fe occur
    // nowhere in UTF-8, so a strict decoder has to reject the body although its JSON structure is
    // complete.
    if (name == "invalid_utf8") {
        return QByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"caf\xe9 \xff\xfe\"}");
    }
    // An empty array is a found preset, unlike nullopt. fromJson tests the optional and not the
    // bytes, so "empty" gives no body at all instead of the literal word.
    if (name == "empty") {
        return QByteArray();
    }
    return std::nullopt;
}

// Gives nullopt for an unknown name, which fromJson turns into an exception instead of sending the
// name itself as the error.
std::optional<Json> Fault::errorPreset(const std::string& name) {
    if (name == "session_expired") {
        return FakeModule::odooError("odoo.http.SessionExpiredException", "Session expired", 100);
    }
    if (name == "access_denied") {
        return FakeModule::odooError("odoo.exceptions.AccessDenied", "Access Denied");
    }
    if (name == "database_not_found") {
        return FakeModule::odooError("psycopg2.OperationalError",
                                     "connection to server failed: FATAL:  database \"corvel\" does not exist");
    }
    if (name == "access_error") {
        return FakeModule::odooError("odoo.exceptions.AccessError",
                                     "You are not allowed to access 'Point of Sale Orders' (pos.order) records.\n\n"
                                     "This operation is allowed for the following groups:\n\t- Point of Sale/User");
    }
    if (name == "module_missing") {
        return FakeModule::odooError("odoo.exceptions.UserError", "Object corvel.pos.api doesn't exist");
    }
    if (name == "module_outdated") {
        return FakeModule::odooError("builtins.AttributeError",
                                     "The method 'corvel.pos.api.get_server_info' does not exist");
    }
    if (name == "validation_error") {
        return FakeModule::odooError("odoo.exceptions.ValidationError",
                                     "The operation cannot be completed:\n- the amount is negative\n- the date is "
                                     "in the past");
    }
    if (name == "user_error") {
        return FakeModule::odooError("odoo.exceptions.UserError", "You cannot do that now.\nTry again later.");
    }
    if (name == "server_error") {
        return FakeModule::odooError("builtins.KeyError", "'product_id'\nTraceback follows");
    }
    return std::nullopt;
}

// Members that are absent keep neutral defaults, and the checks at the end then reject a kind
// whose required value is still at its default. They can run only after the body and error members
// have been read, since an rpc_error is judged by the finished error.
Fault Fault::fromJson(const Json& json) {
    if (!json.is_object() || !json.value("method", Json()).is_string() || !json.value("kind", Json()).is_string()) {
        throw std::invalid_argument("a fault needs \"method\" and \"kind\"");
    }
    Fault f;
    f.method = json["method"];
    f.kind = kindOf(json["kind"]);
    f.delayMs = json.value("delay_ms", 0);
    f.status = json.value("status", 0);
    f.nth = json.value("nth", 0);
    f.times = json.value("times", 0);
    f.uuid = json.value("uuid", "");
    f.code = json.value("code", "");
    f.text = json.value("text", "");
    f.result = json.value("result", Json());
    f.path = json.value("path", "");
    f.size = json.value("size", qint64(0));
    f.after = json.value("after", false);
    f.detached = json.value("detached", false);
    f.hold = json.value("hold", false);
    f.cutMs = json.value("cut_ms", 0);
    f.pid = json.value("pid", qint64(0));
    if (!f.path.empty()) {
        (void)Json::json_pointer(f.path);  // throws on a malformed pointer
    }
    // A body that names a preset is replaced by it, and other text is sent literally. When
    // "body_base64" is given as well, it is read later and wins.
    if (json.contains("body")) {
        const std::string body = json["body"];
        auto preset = bodyPreset(body);
        f.body = preset ? *preset : QByteArray::fromStdString(body);
    }
    if (json.contains("body_base64")) {
        f.body = QByteArray::fromBase64(QByteArray::fromStdString(json["body_base64"].get<std::string>()));
    }
    if (json.contains("error")) {
        // A string has to be the name of a preset. Anything else is taken as the complete error
        // object.
        if (json["error"].is_string()) {
            auto preset = errorPreset(json["error"]);
            if (!preset) {
                throw std::invalid_argument("unknown error preset");
            }
            f.error = *preset;
        } else {
            f.error = json["error"];
        }
    }
    if (f.kind == Kind::status && f.status == 0) {
        throw std::invalid_argument("a status fault needs \"status\"");
    }
    if ((f.kind == Kind::flood || f.kind == Kind::pad) && f.size <= 0) {
        throw std::invalid_argument("a flood or pad fault needs \"size\"");
    }
    if (f.kind == Kind::rpcError && f.error.is_null()) {
        throw std::invalid_argument("an rpc_error fault needs \"error\"");
    }
    if (f.kind == Kind::refusal && f.code.empty()) {
        throw std::invalid_argument("a refusal fault needs \"code\"");
    }
    if (f.kind == Kind::kill && f.pid <= 0) {
        throw std::invalid_argument("a kill fault needs \"pid\"");
    }
    return f;
}

// Cuts from the end: "submit_order:close@2" first loses "@2" as nth, then splits into the method
// "submit_order" and the kind "close". Without an "@" nth stays 0, which means every call. The
// pieces are put into a JSON object so that fromJson applies the same defaults and checks as to a
// control request.
Fault Fault::fromText(const std::string& text) {
    if (!text.empty() && text.front() == '{') {
        return fromJson(Json::parse(text));
    }
    std::string rest = text;
    int nth = 0;
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        nth = toInt(rest.substr(at + 1));
        rest = rest.substr(0, at);
    }
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos) {
        throw std::invalid_argument("fault text needs <method>:<kind>");
    }
    const std::string method = rest.substr(0, colon);
    std::string kind = rest.substr(colon + 1);
    std::string value;
    // Splits at the first "=", so a value may contain further ones.
    if (const auto eq = kind.find('='); eq != std::string::npos) {
        value = kind.substr(eq + 1);
        kind = kind.substr(0, eq);
    }
    Json json = {{"method", method}, {"kind", kind == "rpc" ? "rpc_error" : kind}, {"nth", nth}};
    if (kind == "delay") {
        json["delay_ms"] = toInt(value);
    } else if (kind == "status") {
        json["status"] = toInt(value);
    } else if (kind == "body") {
        json["body"] = value;
    } else if (kind == "rpc" || kind == "rpc_error") {
        json["error"] = value;
    } else if (kind == "refusal") {
        // "NO_OPEN_SESSION,Open one first" gives the code before the comma and the text after it,
        // later commas included. Without a comma substr takes the whole value as the code and the
        // text is empty.
        const auto comma = value.find(',');
        json["code"] = value.substr(0, comma);
        json["text"] = comma == std::string::npos ? "" : value.substr(comma + 1);
    } else if (kind == "result" || kind == "patch") {
        json["result"] = Json::parse(value);
    } else if (kind == "flood" || kind == "pad") {
        json["size"] = std::stoll(value);
    }
    return fromJson(json);
}

// Optional members are written only when they differ from their defaults. The counters "seen" and
// "fired" are there for a test to read; fromJson does not take them back.
Json Fault::toJson() const {
    Json json = {{"method", method}, {"kind", nameOf(kind)}, {"delay_ms", delayMs}, {"nth", nth},
                 {"times", times},   {"uuid", uuid},         {"seen", seen},        {"fired", fired}};
    if (status)
        json["status"] = status;
    if (!code.empty())
        json["code"] = code;
    if (!text.empty())
        json["text"] = text;
    if (!error.is_null())
        json["error"] = error;
    if (!result.is_null())
        json["result"] = result;
    if (size)
        json["size"] = size;
    // Base64, because a raw body may hold bytes that are not UTF-8, which a JSON string cannot
    // carry. fromJson accepts the same member.
    if (!body.isEmpty())
        json["body_base64"] = body.toBase64().toStdString();
    if (after)
        json["after"] = true;
    if (detached)
        json["detached"] = true;
    if (hold)
        json["hold"] = true;
    if (cutMs)
        json["cut_ms"] = cutMs;
    if (pid)
        json["pid"] = pid;
    return json;
}

// Works on a copy and descends into arrays and objects, so a placeholder may stand at any depth,
// but only as a whole string value: keys and strings that merely contain one in the middle stay as
// they are.
Json Fault::resolve(const Json& result, const Json& args, const Json& answer) {
    if (result.is_string()) {
        const std::string& text = result.get_ref<const std::string&>();
        if (text == "$new_uuid") {
            return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        }
        if (text == "$order_reference") {
            // The reference the server gives the order the call submits ("Order 00001-001-0004").
            const Json& order = args.is_array() && args.size() > 1 ? args[1] : Json(nullptr);
            // Pads with zeros on the left and never shortens: 4 at width 4 gives "0004", 12345
            // stays "12345". A missing or non-integer member counts as 0.
            const auto number = [&order](const char* key, int width) {
                const Json& value = order.is_object() ? order.value(key, Json(0)) : Json(0);
                std::string digits = std::to_string(value.is_number_integer() ? value.get<int64_t>() : 0);
                return std::string(digits.size() < static_cast<size_t>(width) ? width - digits.size() : 0, '0') +
                       digits;
            };
            return "Order " + number("session_id", 5) + "-" + number("login_number", 3) + "-" +
                   number("sequence_number", 4);
        }
        for (const auto& [prefix, source] :
             {std::pair<std::string, const Json*>{"$arg", &args}, {"$answer", &answer}}) {
            if (text.rfind(prefix, 0) != 0) {
                continue;
            }
            // The rest after the prefix is the pointer: "$arg/1/uuid" reads "/1/uuid", and
            // "$answer" alone reads the whole answer. A malformed pointer or one that leads
            // nowhere gives null instead of failing the call.
            try {
                const Json::json_pointer pointer(text.substr(prefix.size()));
                return source->contains(pointer) ? source->at(pointer) : Json(nullptr);
            } catch (const std::exception&) {
                return Json(nullptr);
            }
        }
        return result;
    }
    if (result.is_array() || result.is_object()) {
        Json out = result;
        for (auto it = out.begin(); it != out.end(); ++it) {
            *it = resolve(*it, args, answer);
        }
        return out;
    }
    return result;
}

// Replaces a fault already set for the same method and restarts the counters, so nth counts from
// this moment.
void FakeFaults::set(Fault fault) {
    fault.seen = 0;
    fault.fired = 0;
    m_faults[fault.method] = std::move(fault);
}

void FakeFaults::clear(const std::string& method) {
    m_faults.erase(method);
}

void FakeFaults::clearAll() {
    m_faults.clear();
}

Json FakeFaults::toJson() const {
    Json list = Json::array();
    for (const auto& [method, f] : m_faults) {
        list.push_back(f.toJson());
    }
    return list;
}

// Tries the method's own fault first and "*" second. A call without the wanted uuid is not
// counted, but one held back by nth or times is, and then still goes on to "*". With nth 2, seen
// runs 1, 2, 3 and only the second call fires. If the method's own fault fires, "*" does not count
// that call.
std::optional<Fault> FakeFaults::match(const std::string& method, const Json& args) {
    for (const std::string& key : {method, std::string("*")}) {
        auto it = m_faults.find(key);
        if (it == m_faults.end()) {
            continue;
        }
        Fault& f = it->second;
        if (!f.uuid.empty() && !carriesUuid(args, f.uuid)) {
            continue;
        }
        ++f.seen;
        if (f.nth > 0 && f.seen != f.nth) {
            continue;
        }
        if (f.times > 0 && f.fired >= f.times) {
            continue;
        }
        ++f.fired;
        // Returned as a copy, so a call that waits keeps its fault even if the fault is cleared or
        // replaced meanwhile.
        return f;
    }
    return std::nullopt;
}

}  // namespace corvel::fake
