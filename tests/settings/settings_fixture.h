/*
 * Builds the starting data for the settings tests. settingsBoot makes a bootstrap, which stateWith
 * puts into an AppState for tests of plain models, and which startSelling caches so that a
 * TestApp's controller loads it through its real start.
 */
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <memory>

#include "core/json.h"
#include "data/models/pos_bootstrap.h"
#include "state/app_state.h"
#include "support/app/pos_fixtures.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/wait_until.h"

namespace corvel::test {

// A bootstrap with the parts the settings pages read.
inline Json settingsBoot(Json configExtra = Json::object(), Json rootExtra = Json::object()) {
    Json boot = bootstrapJson();
    // An extra key replaces the base value whole; nested objects are not merged.
    for (auto it = configExtra.begin(); it != configExtra.end(); ++it) {
        boot["config"][it.key()] = it.value();
    }
    for (auto it = rootExtra.begin(); it != rootExtra.end(); ++it) {
        boot[it.key()] = it.value();
    }
    return boot;
}

inline AppState stateWith(const Json& boot, AppState::Changes changes = {}) {
    changes.boot = std::make_shared<const PosBootstrap>(boot);
    return AppState().copyWith(changes);
}

// Signed in and selling on a cached point of sale whose bootstrap is boot.
inline void startSelling(TestApp& app, const Json& boot) {
    // The cached bootstrap, the scripted answers and the remembered connection must be in place
    // before init, which works from them.
    app.folder.cachePointOfSale(boot, app.clock.nowUtc().addSecs(-3600));
    app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
    app.module->answer("get_session_state", Json{{"session", {{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}}});
    app.module->answer("session_login", 4);
    app.module->answer("get_server_info", Json{{"odoo_version", "18.0"}, {"api_version", "1.0.0"}});
    app.rememberConnection();
    runTask(app.controller().init());
    // init can return with tasks still running; waiting here gives the test a settled controller.
    waitUntil([&app] { return app.controller().runningTasks() == 0; });
}

}  // namespace corvel::test
