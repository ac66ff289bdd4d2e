#pragma once

#include <QByteArray>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace corvel::fake {

// One injected fault. `method` names the call: a module method ("submit_order"), "<service>.<method>" for the
// standard services ("common.version", "db.list"), "pos.category.search_read", or "*" for every call.
struct Fault {
    enum class Kind {
        delay,       // answer normally after `delayMs`
        status,      // HTTP status `status` with a small HTML body
        body,        // status 200 (or `status`) with the raw `body`
        rpcError,    // the JSON-RPC error object `error`
        refusal,     // a module refusal "[CORVEL:<code>] <text>"
        result,      // answer `result` in place of the real result
        patch,       // the real result with `result` merged over it (JSON merge patch), or, with `path`, the
                     // value at that JSON pointer replaced by `result` ("/lines/0/name" and false)
        close,       // close the connection without an answer, before handling the call
        closeAfter,  // handle the call (and save its changes), then close without an answer
        exit,        // end the process on receipt, before handling the call
        exitAfter,   // handle the call (and save its changes), then end the process without answering
        flood,       // status 200 and the start of an answer, `size` bytes of it in chunks of unknown total
                     // length, then nothing more: the answer never ends, the connection stays open
        pad,         // handle the call (and save its changes), then answer its real result with a member
                     // "padding" of `size` bytes added, as one complete answer of known length
        kill,        // SIGKILL the process `pid` (the till that called), then close the connection without an answer
    };
    std::string method;
    Kind kind = Kind::delay;
    int delayMs = 0;  // applied before every kind
    int status = 0;
    QByteArray body;
    Json error;
    std::string code;
    std::string text;
    Json result;
    std::string path;  // JSON pointer for a patch
    qint64 size = 0;   // bytes of a flood or of a pad
    int nth = 0;       // only the nth matching call (1-based, counted from when the fault was set); 0: every call
    int times = 0;     // at most this many times; 0: no limit
    std::string uuid;  // only calls whose arguments carry this uuid
    // Handle the call (and save its changes) first, then answer as the kind says: an answer of the wrong shape, a
    // refusal or a kill that comes once the server has acted. For status, body, rpc_error, refusal, result and kill.
    bool after = false;
    // A delayed call is handled even once its caller has given up and closed the connection, as a real server goes
    // on with a request whose client left.
    bool detached = false;
    // The call waits, unanswered, until a control request releases it, and is then handled as `kind` says even
    // once its caller has left (as `detached`): a request the server is still working on, for as long as a test
    // needs, however slow the machine.
    bool hold = false;
    // While a delayed or held call waits, its connection is closed without an answer after this many ms (0: not):
    // the caller sees the connection cut while the server still works on the call.
    int cutMs = 0;
    qint64 pid = 0;  // the process a kill ends
    int seen = 0;    // matching calls so far
    int fired = 0;

    // From the control request's JSON ({"method": ..., "kind": ..., ...}); throws std::invalid_argument.
    static Fault fromJson(const Json& json);
    // From the command line: "<method>:<kind>[=<value>][@<nth>]", e.g. "submit_order:close@2",
    // "load_products:delay=3000", "common.version:status=503", "get_order:body=html",
    // "submit_order:refusal=NO_OPEN_SESSION", "load_bootstrap:rpc=session_expired"; or a JSON object.
    static Fault fromText(const std::string& text);
    Json toJson() const;

    // A result's strings "$arg<JSON pointer>" stand for that value of the call's arguments ("$arg/1/uuid"), and
    // "$answer<JSON pointer>" for that value of the real answer (after the call was handled; null before);
    // "$order_reference" is the reference the server gives the order a submit_order call carries, and "$new_uuid" a
    // uuid of no order.
    static Json resolve(const Json& result, const Json& args, const Json& answer);

    // Presets of raw bodies ("html", "json_array", "invalid_utf8", "empty") and of Odoo errors
    // ("session_expired", "access_denied", "database_not_found", "access_error", "module_missing",
    // "module_outdated", "validation_error", "user_error", "server_error").
    static std::optional<QByteArray> bodyPreset(const std::string& name);
    static std::optional<Json> errorPreset(const std::string& name);
};

// The faults in force, at most one per method name; thread-compatible (used on the server's thread only).
class FakeFaults {
public:
    void set(Fault fault);
    void clear(const std::string& method);
    void clearAll();
    Json toJson() const;
    // The fault that fires for this call, counting the call; none when no fault applies.
    std::optional<Fault> match(const std::string& method, const Json& args);

private:
    std::map<std::string, Fault> m_faults;
};

}  // namespace corvel::fake
