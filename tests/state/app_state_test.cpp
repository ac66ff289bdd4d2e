// The application state's copy rules and derived values, the settings-free parts of the application context.

#include <gtest/gtest.h>

#include "state/app_context.h"
#include "state/app_state.h"
#include "support/app/pos_fixtures.h"

namespace corvel::test {
namespace {

// Checks how AppState copies itself and derives values, and how an empty AppContext answers. Each
// test starts from a default state, applies named changes through copyWith, and reads the result
// through the getters. This helper turns a fixture into the shared, read-only bootstrap those
// states hold. Each call builds a new object, so two states hold the same pointer only when one
// was copied from the other.
AppState::BootPtr boot(const PosFixture& fixture = {}) {
    return std::make_shared<const PosBootstrap>(bootstrapJson(fixture));
}

TEST(AppState, CopyKeepsSetsAndClears) {
    const AppError failure = std::make_exception_ptr(AppException(ErrorCode::network, "down", true));
    // Designated initializers must follow the order in which the fields are declared, so a new
    // field goes in at its declared place.
    const AppState full = AppState().copyWith({.phase = AppPhase::pos,
                                               .online = true,
                                               .serverUrl = QStringLiteral("https://shop.localhost"),
                                               .serverInfo = Json{{"api_version", "1.0.0"}},
                                               .boot = boot(),
                                               .session = SessionInfo(Json{{"id", 7}, {"state", "opened"}}),
                                               .loginNumber = 3,
                                               .pendingCount = 4,
                                               .error = failure,
                                               .notice = QStringLiteral("notice.sync_done")});

    const AppState same = full.copyWith({});
    EXPECT_EQ(same.phase(), AppPhase::pos);
    EXPECT_TRUE(same.online());
    EXPECT_EQ(same.loginNumber(), 3);
    EXPECT_EQ(same.pendingCount(), 4);
    EXPECT_TRUE(same.error().has_value());
    EXPECT_EQ(same.notice(), QStringLiteral("notice.sync_done"));
    // Shared pointers compare by address, so this proves the copy shares the bootstrap instead of
    // rebuilding it.
    EXPECT_EQ(same.boot(), full.boot());

    // Clearing the error touches nothing else; plain fields given "nothing" keep their value.
    const AppState cleared = full.copyWith({.serverInfo = std::nullopt, .boot = nullptr, .error = std::nullopt});
    EXPECT_FALSE(cleared.error().has_value());
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(cleared.serverInfo().has_value());
    EXPECT_EQ(cleared.serverInfo()->at("api_version"), "1.0.0");
    EXPECT_EQ(cleared.boot(), full.boot());
    EXPECT_EQ(cleared.notice(), QStringLiteral("notice.sync_done"));
    EXPECT_EQ(cleared.appError(), std::nullopt);
    // The source still has its error after the copy cleared its own: copyWith leaves the state it
    // is called on unchanged.
    EXPECT_EQ(full.appError()->code(), QStringLiteral("NETWORK"));

    // For these two fields an explicit nullopt clears, while for serverInfo above it keeps the old
    // value. Leaving them out keeps them, as the empty copy showed.
    const AppState noSession = full.copyWith({.session = std::nullopt, .loginNumber = std::nullopt});
    EXPECT_FALSE(noSession.session().has_value());
    EXPECT_FALSE(noSession.loginNumber().has_value());
    // The config id outlives the session; the fresh state below, which has no bootstrap, has none.
    EXPECT_EQ(noSession.configId(), 1);

    const AppState fresh;
    EXPECT_EQ(fresh.phase(), AppPhase::starting);
    EXPECT_EQ(fresh.authMethod(), QStringLiteral("api_key"));
    EXPECT_EQ(fresh.configId(), std::nullopt);
    EXPECT_EQ(appPhaseText(AppPhase::selectConfig), QStringLiteral("AppPhase.selectConfig"));
}

TEST(AppState, DerivedValues) {
    // The two sessions differ only in their state, so the rows using them isolate its effect on
    // canSell.
    const Json open = Json{{"id", 7}, {"state", "opened"}};
    const Json opening = Json{{"id", 7}, {"state", "opening_control"}};
    // The login is set so that the name shown before a bootstrap is loaded can be checked.
    const AppState base = AppState().copyWith({.login = QStringLiteral("admin")});

    struct Case {
        const char* name;
        AppState state;
        bool canSell;
        bool isManager;
        QString cashier;
    };
    PosFixture plainUser;
    plainUser.userIsManager = false;
    plainUser.userName = "Caisse";
    // Selling needs the pos phase, an opened session and a login number; three rows each break one
    // of these. An employee outranks the bootstrap's user for both name and rights: Samira, a
    // cashier, is no manager although the default user is. An employee whose name is false gives
    // an empty name, with no fallback to "Administrateur", and without a role has no manager
    // rights.
    const std::vector<Case> cases = {
        {"nothing loaded", base, false, false, QStringLiteral("admin")},
        {"selling",
         base.copyWith({.phase = AppPhase::pos, .boot = boot(), .session = SessionInfo(open), .loginNumber = 2}), true,
         true, QStringLiteral("Administrateur")},
        {"session being opened",
         base.copyWith({.phase = AppPhase::pos, .boot = boot(), .session = SessionInfo(opening), .loginNumber = 2}),
         false, true, QStringLiteral("Administrateur")},
        {"no login number", base.copyWith({.phase = AppPhase::pos, .boot = boot(), .session = SessionInfo(open)}),
         false, true, QStringLiteral("Administrateur")},
        {"locked",
         base.copyWith({.phase = AppPhase::locked, .boot = boot(), .session = SessionInfo(open), .loginNumber = 2}),
         false, true, QStringLiteral("Administrateur")},
        {"plain server user", base.copyWith({.boot = boot(plainUser)}), false, false, QStringLiteral("Caisse")},
        {"cashier over a manager user",
         base.copyWith(
             {.boot = boot(), .employee = EmployeeInfo(Json{{"id", 4}, {"name", "Samira"}, {"role", "cashier"}})}),
         false, false, QStringLiteral("Samira")},
        {"manager employee over a plain user",
         base.copyWith({.boot = boot(plainUser),
                        .employee = EmployeeInfo(Json{{"id", 5}, {"name", "Karim"}, {"role", "manager"}})}),
         false, true, QStringLiteral("Karim")},
        {"employee without a name",
         base.copyWith({.boot = boot(), .employee = EmployeeInfo(Json{{"id", 6}, {"name", false}})}), false, false,
         QString()},
    };
    for (const Case& c : cases) {
        // Names the row in failure messages, since the loop goes on after a failed EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.canSell(), c.canSell);
        EXPECT_EQ(c.state.isManager(), c.isManager);
        EXPECT_EQ(c.state.cashierName(), c.cashier);
    }
}

TEST(AppContext, PartsNotProvidedAreRefused) {
    AppContext context;
    // A try block instead of EXPECT_THROW, because the message is checked too. FAIL returns from
    // the test, so it never reaches the catch.
    try {
        context.services();
        FAIL() << "services without the start-up's bundle";
    } catch (const UnimplementedError& e) {
        EXPECT_STREQ(e.what(), "overridden in main");
    }
    EXPECT_THROW(context.settings(), UnimplementedError);
    EXPECT_THROW(context.appController(), UnimplementedError);
    // Asking whether a controller exists does not throw, unlike fetching it.
    EXPECT_FALSE(context.hasAppController());
}

}  // namespace
}  // namespace corvel::test
