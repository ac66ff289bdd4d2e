#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "core/json.h"

namespace corvel::test {

// What a small point of sale looks like to the workstation.
struct PosFixture {
    int64_t configId = 1;
    std::string name = "Caisse 1";
    bool offlineSales = true;
    bool employeeLogin = false;
    bool deletedLines = false;
    // The bootstrap's "session" entry: an open session by default; null for none.
    Json session = Json{{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}};
    bool userIsManager = true;
    std::string userName = "Administrateur";
};

// A bootstrap the records accept, with no products, taxes or methods.
Json bootstrapJson(const PosFixture& fixture = {});
// One entry of "list_configs".
Json configJson(int64_t id, const std::string& name, bool desktopEnabled = true);

}  // namespace corvel::test
