/*
 * Turns a PosFixture into the bootstrap JSON of a small point of sale, and makes entries for the
 * list of configurations. Other shops start from this bootstrap and add their own keys to it.
 */
#include "support/app/pos_fixtures.h"

namespace corvel::test {

Json bootstrapJson(const PosFixture& fixture) {
    Json boot = Json::object();
    boot["company"] = Json{{"id", 1}, {"name", "Atlas Market"}, {"tax_calculation_rounding_method", "round_per_line"}};
    boot["currency"] = Json{{"id", 110},           {"name", "MAD"},    {"symbol", "DH"},
                            {"position", "after"}, {"rounding", 0.01}, {"decimal_places", 2}};
    boot["config"] = Json{{"id", fixture.configId},
                          {"name", fixture.name},
                          {"module_pos_hr", fixture.employeeLogin},
                          {"corvel_offline_sales", fixture.offlineSales},
                          {"corvel_deleted_lines", fixture.deletedLines}};
    boot["user"] = Json{{"id", 2}, {"name", fixture.userName}, {"is_pos_manager", fixture.userIsManager}};
    // A null session leaves the key out altogether, so a reader sees no "session" entry, not one
    // holding null.
    if (!fixture.session.is_null()) {
        boot["session"] = fixture.session;
    }
    return boot;
}

Json configJson(int64_t id, const std::string& name, bool desktopEnabled) {
    return Json{{"id", id}, {"name", name}, {"desktop_enabled", desktopEnabled}};
}

}  // namespace corvel::test
