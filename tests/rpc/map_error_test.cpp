/*
 * Checks three pieces of the RPC layer without a server: the mapping of a JSON-RPC error object to
 * an AppException, the comparison of version texts and the text form of credentials. The mapping
 * test walks a table of error objects, passes each to OdooRpcClient::mapError and compares the
 * code, the details and the retry flag. Several rows could match more than one rule, so the table
 * also fixes the order in which the rules are tried. The other two tests compare fixed inputs with
 * exact results.
 */
#include <gtest/gtest.h>

#include "core/app_exception.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/odoo_credentials.h"
#include "data/rpc/odoo_rpc_client.h"

namespace corvel {
namespace {

// The name and the message go through Json(...).dump(), which adds the quotes and escapes line
// breaks and inner quotes. Without that, messages such as "a\nb\nc" or database "x" would break
// the text given to parse.
Json serverError(const std::string& name, const std::string& message, int code = 200) {
    return Json::parse(R"({"code":)" + std::to_string(code) + R"(,"message":"Odoo Server Error","data":{"name":)" +
                       Json(name).dump() + R"(,"message":)" + Json(message).dump() + "}}");
}

struct MapCase {
    const char* what;
    Json error;
    const char* code;
    const char* details;
};

// The row with code 100 and the text "[CORVEL:FORBIDDEN] no" fits both the module rule and session
// expiry, and must give CORVEL:FORBIDDEN. The rows also fix how much text survives: module
// refusals and validation errors keep every line, while access errors and other errors are cut at
// the first line break.
TEST(MapError, FirstMatchingRuleDecides) {
    const std::vector<MapCase> cases = {
        {"module refusal", serverError("odoo.exceptions.UserError", "[CORVEL:NO_OPEN_SESSION] No open session"),
         "CORVEL:NO_OPEN_SESSION", "No open session"},
        {"bare module code", serverError("odoo.exceptions.UserError", "[CORVEL:PIN_LOCKED]"), "CORVEL:PIN_LOCKED", ""},
        {"module refusal keeps every line",
         serverError("odoo.exceptions.UserError", "[CORVEL:VALIDATION] first\nsecond\nthird"), "CORVEL:VALIDATION",
         "first\nsecond\nthird"},
        {"lower-case prefix is not a module code", serverError("odoo.exceptions.UserError", "[corvel:BAD_PIN] x"),
         "SERVER_ERROR", "[corvel:BAD_PIN] x"},
        {"module code wins over session expiry", serverError("x", "[CORVEL:FORBIDDEN] no", 100), "CORVEL:FORBIDDEN",
         "no"},
        {"session expired", serverError("odoo.http.SessionExpiredException", "Session expired", 100), "SESSION_EXPIRED",
         "Session expired"},
        {"access denied", serverError("odoo.exceptions.AccessDenied", "Access Denied"), "BAD_CREDENTIALS",
         "Access Denied"},
        {"missing database", serverError("psycopg2.OperationalError", "database \"x\" does not exist"),
         "DATABASE_NOT_FOUND", "database \"x\" does not exist"},
        {"operational error of another kind", serverError("psycopg2.OperationalError", "server closed\nmore"),
         "SERVER_ERROR", "server closed"},
        {"access error keeps its first line", serverError("odoo.exceptions.AccessError", "No rights\nDetails"),
         "ACCESS_DENIED", "No rights"},
        {"module not installed", serverError("odoo.exceptions.UserError", "Object corvel.pos.api doesn't exist"),
         "MODULE_MISSING", "Object corvel.pos.api doesn't exist"},
        {"module too old", serverError("builtins.AttributeError", "type object 'corvel.pos.api' has no attribute 'x'"),
         "MODULE_OUTDATED", "type object 'corvel.pos.api' has no attribute 'x'"},
        {"validation error keeps every line", serverError("odoo.exceptions.ValidationError", "a\nb\nc"), "SERVER_ERROR",
         "a\nb\nc"},
        {"other errors keep their first line", serverError("builtins.KeyError", "a\nb\nc"), "SERVER_ERROR", "a"},
        {"no message: the name's first line", Json::parse(R"({"code":200,"data":{"name":"builtins.ValueError"}})"),
         "SERVER_ERROR", "builtins.ValueError"},
        {"no data: the error's own message", Json::parse(R"({"code":200,"message":"[CORVEL:BAD_PIN] wrong"})"),
         "CORVEL:BAD_PIN", "wrong"},
        {"null data message falls back", Json::parse(R"({"message":"top","data":{"message":null}})"), "SERVER_ERROR",
         "top"},
        {"data that is not an object", Json::parse(R"({"message":"top\nrest","data":"odd"})"), "SERVER_ERROR", "top"},
        {"an error that is not an object", Json("boom"), "SERVER_ERROR", ""},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AppException mapped = OdooRpcClient::mapError(c.error);
        EXPECT_EQ(mapped.code(), QString::fromUtf8(c.code));
        // An expected "" matches both an empty and a null QString, since operator== treats the two
        // as equal.
        EXPECT_EQ(mapped.details(), QString::fromUtf8(c.details));
        EXPECT_FALSE(mapped.retryable());
    }
}

TEST(CompareVersions, FirstThreeNumbersDecide) {
    EXPECT_EQ(CorvelApi::compareVersions("1.0.0", "1.0.0"), 0);
    // Missing numbers count as zero, so "1" equals "1.0.0".
    EXPECT_EQ(CorvelApi::compareVersions("1", "1.0.0"), 0);
    EXPECT_EQ(CorvelApi::compareVersions("1.0.0.9", "1.0.0"), 0);
    EXPECT_EQ(CorvelApi::compareVersions("1.0.0-rc", "1.0.0"), 0);
    EXPECT_EQ(CorvelApi::compareVersions("2.0", "1.0.0"), 1);
    EXPECT_EQ(CorvelApi::compareVersions("0.9.12", "1.0.0"), -1);
    EXPECT_EQ(CorvelApi::compareVersions("0.0.0", "1.0.0"), -1);
    // The parts are compared as numbers: 10 is greater than 9, although "1.10.0" sorts before
    // "1.9.0" as text.
    EXPECT_EQ(CorvelApi::compareVersions("1.10.0", "1.9.0"), 1);
    // A part without digits counts as zero instead of failing.
    EXPECT_EQ(CorvelApi::compareVersions("x.y", "0.0.0"), 0);
}

TEST(OdooCredentials, TextFormNeverShowsTheSecret) {
    const OdooCredentials credentials(QUrl("https://shop.localhost"), "db1", "cashier@shop", "s3cr3t-key");
    // The whole text is compared, so any field added to the text form fails here, not just the
    // key.
    EXPECT_EQ(credentials.toString(), "OdooCredentials(https://shop.localhost, db=db1, login=cashier@shop)");
}

}  // namespace
}  // namespace corvel
