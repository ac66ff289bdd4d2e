// The screens' decisions without widgets: permission gate and manager validation, the PIN flow, the views of the
// synchronisation, point-of-sale and session screens, the connection rules and the diagnostics report.

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

#include "core/pin_cache.h"
#include "data/models/pos_bootstrap.h"
#include "state/app_state.h"
#include "support/app/pos_fixtures.h"
#include "support/capture_logger.h"
#include "support/run_task.h"
#include "ui/screens/common/closing_print_jobs.h"
#include "ui/screens/common/manager_validation.h"
#include "ui/screens/common/pending_close.h"
#include "ui/screens/common/permission_gate.h"
#include "ui/screens/startup/cashier_screen.h"
#include "ui/screens/startup/config_card_view.h"
#include "ui/screens/startup/connection_form.h"
#include "ui/screens/startup/diagnostics_run.h"
#include "ui/screens/startup/pin_entry.h"
#include "ui/screens/startup/session_view.h"
#include "ui/screens/startup/sync_view.h"

namespace corvel::test {
namespace {

// Each employee made here has a PIN, so the tests vary only the id, the name and the role, and a
// cashier is told from a manager by the role text alone.
Json employeeJson(int64_t id, const char* name, const char* role) {
    return Json{{"id", id}, {"name", name}, {"role", role}, {"has_pin", true}};
}

// A point of sale with employee login or not, the given employees and settings-password hash.
PosBootstrap bootWith(bool hr, std::vector<Json> employees, Json passwordHash = false) {
    PosFixture fixture;
    fixture.employeeLogin = hr;
    Json raw = bootstrapJson(fixture);
    // Replaces whatever employees the fixture brought, so the managers a test counts come only
    // from the list it passed.
    raw["employees"] = employees;
    // The default is JSON false, not a missing key. ManagerValidation gets no password form from
    // it, just as from an empty string.
    raw["config"]["corvel_settings_password_hash"] = passwordHash;
    return PosBootstrap(raw);
}

// verifyPin answers: right for "1234", else BAD_PIN; each call recorded.
struct PinChecks {
    // At zero verifyPin answers without suspending. A positive delay keeps the check in flight, so
    // a test can act on the model meanwhile; it is read at each call and may be changed between
    // two runs.
    std::chrono::milliseconds delay{0};
    // One "name:pin" entry for each PIN check, in call order, so a test can also prove that no
    // check was made.
    std::vector<QString> calls;
    std::vector<QString> passwords;
    // The returned functions capture this object and the logger by reference, so both must outlive
    // the model that is given them.
    ManagerValidation::Checks checks(CaptureLogger& logger) {
        ManagerValidation::Checks c;
        // The parameters are taken by value so that the coroutine keeps its own copies: pin is
        // read again after the wait, when the caller's arguments may be gone.
        c.verifyPin = [this](EmployeeInfo manager, QString pin) -> QCoro::Task<std::optional<PinRefusal>> {
            calls.push_back(manager.name() + QLatin1Char(':') + pin);
            if (delay.count() > 0) {
                co_await QCoro::sleepFor(delay);
            }
            // An empty optional means that the PIN was accepted; a value carries the reason for
            // the refusal.
            std::optional<PinRefusal> refusal;
            if (pin != QLatin1String("1234")) {
                refusal = PinRefusal(QStringLiteral("err.api.BAD_PIN"));
            }
            co_return refusal;
        };
        // Only the recording is added here. The comparison is the real background one, so the
        // tests must pass hashes made by PinCache::hash rather than plain texts.
        c.verifyPassword = [this, &logger](QString text, QString hash) -> QCoro::Task<bool> {
            passwords.push_back(text);
            const bool ok = co_await ManagerValidation::verifyPasswordInBackground(text, hash, logger);
            co_return ok;
        };
        return c;
    }
};

// A close put off for the print queue waits for the prints, then for the sale under way, and happens once when
// nothing is left; called off, it never happens.
TEST(PendingClose, WaitsForThePrintsThenTheSaleAndClosesOnce) {
    using Wait = PendingClose::Wait;
    struct Case {
        const char* name;
        int prints;
        bool sale;
        Wait wait;
        const char* notice;  // in English
    };
    // The rows fix the order of the waits: with 2 prints and a sale the answer is prints, and the
    // notice counts the 2 documents without a word about the sale.
    const Case cases[] = {
        {"prints and a sale", 2, true, Wait::prints,
         "Closing pending: the program will close as soon as 2 document(s) are printed."},
        {"prints", 1, false, Wait::prints,
         "Closing pending: the program will close as soon as 1 document(s) are printed."},
        {"a sale", 0, true, Wait::sale, "Closing pending: the program will close when the sale in progress ends."},
        {"nothing", 0, false, Wait::nothing, ""},
    };
    const S en(QStringLiteral("en"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PendingClose::Till till{c.prints, c.sale};
        // Never started, so it waits for nothing even with a busy till. Wait::nothing alone
        // therefore does not mean that the program may close; closeNow also needs a close to have
        // been asked for.
        PendingClose idle;
        EXPECT_EQ(idle.waitingFor(till), Wait::nothing);
        EXPECT_FALSE(idle.closeNow(till)) << "no close asked";
        EXPECT_TRUE(idle.notice(till, en).isEmpty());

        PendingClose close;
        close.start();
        EXPECT_EQ(close.waitingFor(till), c.wait);
        EXPECT_EQ(close.notice(till, en), QString::fromUtf8(c.notice));
        // Only the row with no print and no sale may close at the first question.
        const bool now = c.wait == Wait::nothing;
        // closeNow is a question and an act at once: answering true uses up the pending close,
        // which is why pending() must be the opposite of now straight after it.
        EXPECT_EQ(close.closeNow(till), now);
        EXPECT_EQ(close.pending(), !now);
        // In the "nothing" row the call above has already used up the close, so asking again must
        // give false. The other rows have now false, and the second half of the condition leaves
        // them out.
        EXPECT_FALSE(close.closeNow(till) && now) << "once";

        PendingClose cancelled;
        cancelled.start();
        cancelled.cancel();
        // An empty till holds nothing back, so only the cancel can explain the refusal to close.
        EXPECT_FALSE(cancelled.closeNow(PendingClose::Till{}));
        EXPECT_TRUE(cancelled.notice(till, en).isEmpty());
    }
}

// A close waits for the terminal's answer to a card payment before the sale. After the payment was cancelled at
// the terminal for it, the close leaves the cart (saved) behind, but never a sale that can no longer be dropped: a
// card approved meanwhile, or a sale whose documents are on their way with the cart already empty.
TEST(PendingClose, WaitsForTheTerminalAndAfterACancelOnlyForASaleThatCannotBeDropped) {
    using Wait = PendingClose::Wait;
    using After = PendingClose::After;
    struct Case {
        const char* name;
        After after;
        // In order: documents still printing, a sale under way, the terminal yet to answer, and a
        // sale that can no longer be dropped.
        PendingClose::Till till;
        Wait wait;
    };
    // The same till {0, true, false, false} gives Wait::nothing here after After::terminal, but
    // Wait::sale in the previous test, where start() has no argument. Setting the last flag brings
    // the wait back, and the last row shows that this flag counts even with no sale under way.
    const Case cases[] = {
        {"terminal", After::sale, {0, true, true, false}, Wait::terminal},
        {"terminal after a cancel", After::terminal, {0, true, true, false}, Wait::terminal},
        {"prints before the terminal", After::terminal, {1, true, true, false}, Wait::prints},
        {"cart left behind", After::terminal, {0, true, false, false}, Wait::nothing},
        {"card approved", After::terminal, {0, true, false, true}, Wait::sale},
        {"documents on their way", After::sale, {0, false, false, true}, Wait::sale},
    };
    const S en(QStringLiteral("en"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingClose close;
        close.start(c.after);
        EXPECT_EQ(close.waitingFor(c.till), c.wait);
        EXPECT_EQ(close.closeNow(c.till), c.wait == Wait::nothing);
    }
    PendingClose close;
    close.start();
    EXPECT_EQ(close.notice({0, true, true, false}, en),
              QStringLiteral("Closing pending: the program will close as soon as the terminal has answered."));
}

// Closing with documents still queued names how many there are and of what kind, in the cashier's language.
TEST(ClosingPrintJobs, SaysHowManyDocumentsWaitAndOfWhatKind) {
    // Sets the kind alone, since the message under test is made of counts for each kind.
    const auto job = [](PrintJobKind kind) {
        PrintJobInfo info;
        info.kind = kind;
        return info;
    };
    // An empty queue gives an empty text, so a caller can tell from it that there is nothing to
    // warn about.
    EXPECT_TRUE(ClosingPrintJobs::message({}, S(QStringLiteral("fr"))).isEmpty());
    const QList<PrintJobInfo> zReport{job(PrintJobKind::sessionReport)};
    EXPECT_EQ(ClosingPrintJobs::message(zReport, S(QStringLiteral("en"))),
              QStringLiteral("1 document(s) waiting for the printer: 1 session report(s). They will not print if the "
                             "program closes now."));
    // The two receipts are kept apart in the queue on purpose: they must still be counted
    // together, and the expected text follows its own order of kinds, with the session report
    // first though it is third here. The total is 1 + 2 + 1 + 1 = 5.
    const QList<PrintJobInfo> mixed{job(PrintJobKind::receipt), job(PrintJobKind::cardSlip),
                                    job(PrintJobKind::sessionReport), job(PrintJobKind::receipt),
                                    job(PrintJobKind::labels)};
    EXPECT_TRUE(ClosingPrintJobs::message(mixed, S(QStringLiteral("fr")))
                    .startsWith(QStringLiteral("5 document(s) attendent l'imprimante : 1 rapport(s) de session, "
                                               "2 ticket(s), 1 reçu(s) de carte, 1 planche(s) d'étiquettes.")));
    // The separator between the kinds belongs to the language too: Arabic has its own comma.
    EXPECT_TRUE(ClosingPrintJobs::message(mixed, S(QStringLiteral("ar"))).contains(QStringLiteral("، ")));
}

TEST(PermissionGate, RoleTableAndValidationDecide) {
    const PermissionTable table;
    // Discount is allowed outright, while refundOrder needs a validation until the second argument
    // is true. Turning validation off changes that middle answer into a refusal, and the caller
    // then has nobody to ask.
    EXPECT_EQ(PermissionGate::decide(table, false, Perm::discount), GateDecision::allowed);
    EXPECT_EQ(PermissionGate::decide(table, false, Perm::refundOrder), GateDecision::validate);
    EXPECT_EQ(PermissionGate::decide(table, true, Perm::refundOrder), GateDecision::allowed);
    EXPECT_EQ(PermissionGate::decide(table.withValidation(false), false, Perm::refundOrder), GateDecision::denied);
}

// Checks the state of a model just after construction, with no text typed and no check run: which
// form is offered, who can validate and who is already chosen.
TEST(ManagerValidation, ManagersAndForms) {
    const PermissionTable table;
    const std::vector<Json> staff{employeeJson(1, "Yasmine", "manager"), employeeJson(2, "Karim", "cashier"),
                                  employeeJson(3, "Hugo", "manager")};
    const QString hash = PinCache::hash(QStringLiteral("secret"));
    CaptureLogger logger;
    struct Case {
        const char* name;
        PosBootstrap boot;
        Json tableJson;
        ManagerValidation::Form form;
        size_t managers;
        // An index into managers(), so 0 is the first manager and an empty value means that the
        // user still has to pick one.
        std::optional<int> chosen;
    };
    // Takes refunds away from the advanced role as well. The managers of the staff list then drop
    // out, which leaves the settings password if there is one, or else no form at all.
    const Json refundRefusedToAdvanced = Json{{"advanced", {{"refund_order", false}}}};
    // The staff list holds three people but the first row expects 2, because Karim is a cashier.
    // With Yasmine as the only manager there is no choice to make, so index 0 is set from the
    // start.
    const std::vector<Case> cases{
        {"two managers, none chosen", bootWith(true, staff), Json::object(), ManagerValidation::Form::pin, 2, {}},
        {"one manager chosen at once", bootWith(true, {staff[0], staff[1]}), Json::object(),
         ManagerValidation::Form::pin, 1, 0},
        {"no employee login: password",
         bootWith(false, staff, hash.toStdString()),
         Json::object(),
         ManagerValidation::Form::password,
         0,
         {}},
        {"advanced users refused too: password",
         bootWith(true, staff, hash.toStdString()),
         refundRefusedToAdvanced,
         ManagerValidation::Form::password,
         0,
         {}},
        {"advanced refused, no password",
         bootWith(true, staff),
         refundRefusedToAdvanced,
         ManagerValidation::Form::none,
         0,
         {}},
        {"empty hash is no password", bootWith(false, staff, ""), Json::object(), ManagerValidation::Form::none, 0, {}},
    };
    for (const Case& c : cases) {
        PinChecks pins;
        // The bootstrap is passed by address, so it must live as long as the model; here the rows
        // outlive each model made from them.
        const ManagerValidation model(Perm::refundOrder, &c.boot, PermissionTable::fromJson(c.tableJson),
                                      pins.checks(logger), logger);
        EXPECT_EQ(model.form(), c.form) << c.name;
        EXPECT_EQ(model.managers().size(), c.managers) << c.name;
        EXPECT_EQ(model.chosen(), c.chosen) << c.name;
        // The password form can be pressed at once, the PIN form only when a manager is chosen,
        // and Form::none not at all, since nobody is chosen there.
        EXPECT_EQ(model.canPress(), c.form == ManagerValidation::Form::password || c.chosen.has_value()) << c.name;
    }
}

TEST(ManagerValidation, WrongPinThenRightOneIsLogged) {
    CaptureLogger logger;
    PinChecks pins;
    const PosBootstrap boot = bootWith(true, {employeeJson(1, "Yasmine Benali", "manager")});
    // validate is a static coroutine that is handed the shared pointer, which lets the model be
    // shared between the test and a check still running. The only manager is chosen at
    // construction, so the test goes straight to the PIN.
    auto model =
        std::make_shared<ManagerValidation>(Perm::discount, &boot, PermissionTable(), pins.checks(logger), logger);
    model->setText(QStringLiteral("9999"));
    EXPECT_FALSE(runTask(ManagerValidation::validate(model)));
    // Stops the test here if there is no error, because the next line dereferences it.
    ASSERT_TRUE(model->error());
    // The error is a variant; a plain text in it is a message key, passed on from the refusal as
    // it came.
    EXPECT_EQ(std::get<QString>(*model->error()), QStringLiteral("err.api.BAD_PIN"));
    EXPECT_EQ(model->text(), QString()) << "the field is emptied";
    EXPECT_FALSE(model->busy());

    model->setText(QStringLiteral("1234"));
    EXPECT_TRUE(runTask(ManagerValidation::validate(model)));
    EXPECT_EQ(pins.calls, (std::vector<QString>{"Yasmine Benali:9999", "Yasmine Benali:1234"}));
    // The whole list is compared, so this also proves that the refused attempt left no line at
    // this level.
    EXPECT_EQ(logger.texts(LogLevel::info), QStringList{"Action \"discount\" validated by Yasmine Benali"});
}

TEST(ManagerValidation, PasswordFormAndEnterBeforeAManagerIsChosen) {
    CaptureLogger logger;
    // The spaces at both ends are part of the password. A model that trimmed its input would fail
    // on the right text further down.
    const QString hash = PinCache::hash(QStringLiteral(" Mot de passe "));
    const std::vector<Json> twoManagers{employeeJson(1, "A", "manager"), employeeJson(2, "B", "manager")};
    {
        // Password form: typed as is, not trimmed.
        PinChecks pins;
        const PosBootstrap boot = bootWith(false, {}, hash.toStdString());
        auto model =
            std::make_shared<ManagerValidation>(Perm::cashInOut, &boot, PermissionTable(), pins.checks(logger), logger);
        model->setText(QStringLiteral("Mot de passe"));
        EXPECT_FALSE(runTask(ManagerValidation::validate(model)));
        EXPECT_EQ(std::get<QString>(*model->error()), QStringLiteral("settings.password_wrong"));
        model->setText(QStringLiteral(" Mot de passe "));
        EXPECT_TRUE(runTask(ManagerValidation::validate(model)));
        EXPECT_EQ(logger.texts(LogLevel::info).last(),
                  QStringLiteral("Action \"cash_in_out\" validated by settings password"));
    }
    {
        // PIN form, Enter with no manager chosen: the settings password when there is one...
        PinChecks pins;
        const PosBootstrap boot = bootWith(true, twoManagers, hash.toStdString());
        auto model =
            std::make_shared<ManagerValidation>(Perm::cashInOut, &boot, PermissionTable(), pins.checks(logger), logger);
        // A settings password does not replace the PIN form while there are managers to choose
        // from; it is only the way out when none is chosen.
        ASSERT_EQ(model->form(), ManagerValidation::Form::pin);
        // The button is held back, yet validate below still runs: the Enter path does not depend
        // on canPress and has to settle this case itself.
        EXPECT_FALSE(model->canPress());
        model->setText(QStringLiteral(" Mot de passe "));
        EXPECT_TRUE(runTask(ManagerValidation::validate(model)));
        // Without a manager there is nobody to check a PIN against, so the text must have gone to
        // the password check alone.
        EXPECT_TRUE(pins.calls.empty());
    }
    {
        // ...and otherwise the field is only emptied, with no message.
        PinChecks pins;
        const PosBootstrap boot = bootWith(true, twoManagers);
        auto model =
            std::make_shared<ManagerValidation>(Perm::cashInOut, &boot, PermissionTable(), pins.checks(logger), logger);
        model->setText(QStringLiteral("1234"));
        EXPECT_FALSE(runTask(ManagerValidation::validate(model)));
        EXPECT_FALSE(model->error());
        EXPECT_EQ(model->text(), QString());
        // Neither check ran, so the refusal was decided before any of them, although the text
        // typed would have been a right PIN.
        EXPECT_TRUE(pins.calls.empty() && pins.passwords.empty());
    }
}

TEST(ManagerValidation, ADamagedPasswordHashIsToldAsDamagedAndClosingDropsTheAnswer) {
    CaptureLogger logger;
    PinChecks pins;
    // The value is not empty, so the password is still asked for, but it cannot be read as a hash.
    // The user must get another message than for a wrong password, since typing again would not
    // help.
    const PosBootstrap boot = bootWith(false, {}, "@@@$###");
    auto model =
        std::make_shared<ManagerValidation>(Perm::price, &boot, PermissionTable(), pins.checks(logger), logger);
    model->setText(QStringLiteral("x"));
    EXPECT_FALSE(runTask(ManagerValidation::validate(model)));
    EXPECT_EQ(std::get<QString>(*model->error()), QStringLiteral("settings.password_unreadable"));
    // The busy mark is taken off on this failing path too; left on, it would keep the dialog
    // blocked.
    EXPECT_FALSE(model->busy());

    // Escape while the check runs: the result is ignored and nothing is logged.
    pins.delay = std::chrono::milliseconds(20);
    const PosBootstrap hr = bootWith(true, {employeeJson(1, "Yasmine", "manager")});
    auto closing =
        std::make_shared<ManagerValidation>(Perm::price, &hr, PermissionTable(), pins.checks(logger), logger);
    closing->setText(QStringLiteral("1234"));
    // A QCoro task starts running as soon as it is called, up to its first real wait. The PIN
    // check is therefore already sleeping its 20 ms when close() comes on the next line.
    QCoro::Task<bool> running = ManagerValidation::validate(closing);
    closing->close();
    // The PIN is the right one, so this false can only come from the close.
    EXPECT_FALSE(runTask(std::move(running)));
    EXPECT_TRUE(logger.texts(LogLevel::info).isEmpty());
}

TEST(PinEntry, KeypadOnlyDigitsAndARefusalEmptiesThePin) {
    int calls = 0;
    // Here the refusal carries an exception instead of a message key, the other form that
    // PinRefusal accepts.
    auto entry = std::make_shared<PinEntry>([&calls](QString pin) -> QCoro::Task<std::optional<PinRefusal>> {
        ++calls;
        std::optional<PinRefusal> refusal;
        if (pin != QLatin1String("1234")) {
            refusal = PinRefusal(AppException(QStringLiteral("CORVEL:PIN_LOCKED")));
        }
        co_return refusal;
    });
    EXPECT_FALSE(entry->canSubmit()) << "OK waits for a first digit";
    // The guard is in submit as well as in canSubmit: an empty PIN returns false without reaching
    // the check, as the count of calls shows.
    EXPECT_FALSE(runTask(PinEntry::submit(entry)));
    EXPECT_EQ(calls, 0);
    // The PIN is built as text, digit by digit; kept as a number, 0, 0, 1 would shrink to 1.
    for (const int digit : {0, 0, 1}) {
        entry->press(KeypadKey::number(digit));
    }
    entry->press(KeypadKey::point());
    entry->press(KeypadKey::sign());
    EXPECT_EQ(entry->pin(), QStringLiteral("001")) << "leading zeros stay; no point or sign in a PIN";
    EXPECT_FALSE(runTask(PinEntry::submit(entry)));
    EXPECT_TRUE(std::holds_alternative<AppException>(*entry->error()));
    EXPECT_EQ(entry->pin(), QString());
    EXPECT_FALSE(entry->canSubmit());
    entry->setPin(QStringLiteral("1234"));
    EXPECT_TRUE(runTask(PinEntry::submit(entry)));
    // One refused and one accepted PIN make two calls; the empty submit at the start is not among
    // them.
    EXPECT_EQ(calls, 2);
}

TEST(ScreenViews, SyncProgress) {
    struct Case {
        std::optional<SyncProgress> event;
        const char* key;
        bool determinate;
        double fraction;
        std::optional<QString> count;
    };
    // A share needs a total above zero: 1200 of 3400 gives about 0.35, while 500 of 0 shows the
    // bare "500" with no share, and 0 of 0 shows no count. With 120 of 100 the bar stops at 1.0
    // but the text keeps the real numbers. No event yet reads as the bootstrap phase.
    const std::vector<Case> cases{
        {std::nullopt, "sync.phase_bootstrap", false, 0, std::nullopt},
        {SyncProgress("products", 1200, 3400), "sync.phase_products", true, 1200.0 / 3400,
         QStringLiteral("1200 / 3400")},
        {SyncProgress("products", 0, 0), "sync.phase_products", false, 0, std::nullopt},
        {SyncProgress("stock", 500, 0), "sync.phase_stock", false, 0, QStringLiteral("500")},
        {SyncProgress("images", 120, 100), "sync.phase_images", true, 1.0, QStringLiteral("120 / 100")},
        {SyncProgress("error", 0, 0), "sync.phase_error", false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const SyncView view = SyncView::of(c.event);
        EXPECT_EQ(view.phaseKey, QString::fromLatin1(c.key));
        EXPECT_EQ(view.determinate, c.determinate) << c.key;
        EXPECT_DOUBLE_EQ(view.fraction, c.fraction) << c.key;
        EXPECT_EQ(view.count, c.count) << c.key;
    }
}

TEST(ScreenViews, ConfigCards) {
    const Json opened{{"state", "opened"}};
    // Config 4 names a user but has no session, so the name is left out. Config 5 cannot be
    // selected because desktop_enabled must be the JSON value true, and the text "yes" is not;
    // config 6 shows that missing keys read as no session and not enabled.
    const std::vector<std::tuple<Json, const char*, QString, bool>> cases{
        {Json{{"id", 1}, {"desktop_enabled", true}, {"session", opened}, {"session_user", "Awa"}},
         "session.state_opened", "Awa", true},
        {Json{{"id", 2}, {"desktop_enabled", true}, {"session", {{"state", "closing_control"}}}},
         "session.state_closing", "", true},
        {Json{{"id", 3}, {"desktop_enabled", true}, {"session", {{"state", "opening_control"}}}},
         "session.state_opening", "", true},
        {Json{{"id", 4}, {"desktop_enabled", true}, {"session", false}, {"session_user", "Awa"}}, "session.state_none",
         "", true},
        {Json{{"id", 5}, {"desktop_enabled", "yes"}, {"session", opened}}, "session.state_opened", "", false},
        {Json{{"id", 6}}, "session.state_none", "", false},
    };
    for (const auto& [config, key, user, enabled] : cases) {
        const ConfigCardView view = ConfigCardView::of(config);
        EXPECT_EQ(view.sessionKey, QString::fromLatin1(key)) << config.dump();
        EXPECT_EQ(view.sessionUser, user) << config.dump();
        // The argument says whether the screen is busy; with false, only the configuration's own
        // state decides.
        EXPECT_EQ(view.selectable(false), enabled) << config.dump();
        EXPECT_FALSE(view.selectable(true)) << "nothing is selectable while busy";
    }
    // The subtitle joins the parts that are present, with no id or session needed.
    EXPECT_EQ(ConfigCardView::of(Json{{"company_name", "Atlas"}, {"currency", "MAD"}}).subtitle, "Atlas · MAD");
}

TEST(ScreenViews, SessionStateAndOpeningCash) {
    const auto session = [](const char* state) {
        return SessionInfo(Json{{"id", 7}, {"name", "POS/7"}, {"state", state}});
    };
    struct Case {
        // A FieldChange either sets a value or clears the field, so a row can ask for no session
        // outright instead of leaving it as it was.
        FieldChange<SessionInfo> session;
        FieldChange<int64_t> loginNumber;
        bool online;
        const char* key;
        bool offered;
    };
    // Opening is offered online when there is no session, when the session is closed, or when it
    // awaits its opening control. An opened session reads as open only with a login number, such
    // as 3; without one the text is "not joined" online and "open offline" otherwise.
    const std::vector<Case> cases{
        {FieldChange<SessionInfo>::clear(), FieldChange<int64_t>::clear(), true, "session.none", true},
        {session("opening_control"), FieldChange<int64_t>::clear(), true, "session.needs_opening", true},
        {session("closing_control"), FieldChange<int64_t>::clear(), true, "session.state_closing", false},
        // Offline, whatever the notice says the workstation lacks, never that it did not join.
        {session("opened"), FieldChange<int64_t>::clear(), false, "session.open_offline", false},
        {session("opened"), FieldChange<int64_t>::clear(), true, "session.not_joined", false},
        {session("opened"), int64_t{3}, true, "session.state_opened", false},
        {session("closed"), FieldChange<int64_t>::clear(), true, "session.none", true},
        {FieldChange<SessionInfo>::clear(), FieldChange<int64_t>::clear(), false, "session.none", false},
    };
    for (const Case& c : cases) {
        const AppState state =
            AppState().copyWith({.online = c.online, .session = c.session, .loginNumber = c.loginNumber});
        EXPECT_EQ(SessionView::stateText(state).first, QString::fromLatin1(c.key));
        EXPECT_EQ(SessionView::openingOffered(state), c.offered) << c.key;
    }
    // The text comes as a key with a list of named arguments; the value of the first one must be
    // the session's name.
    EXPECT_EQ(
        SessionView::stateText(AppState().copyWith({.session = session("opening_control")})).second.front().second,
        QStringLiteral("POS/7"));
    // Both a decimal comma and a space between thousands are understood, so "1 250,00" gives 1250.
    EXPECT_EQ(SessionView::openingCash(QStringLiteral("12,50")), 12.5);
    EXPECT_EQ(SessionView::openingCash(QStringLiteral("1 250,00")), 1250.0);
    // Zero is a valid opening amount and must stay apart from the empty result that the negative,
    // blank and unreadable texts below give.
    EXPECT_EQ(SessionView::openingCash(QStringLiteral("0")), 0.0);
    EXPECT_EQ(SessionView::openingCash(QStringLiteral("-5")), std::nullopt);
    EXPECT_EQ(SessionView::openingCash(QString()), std::nullopt);
    EXPECT_EQ(SessionView::openingCash(QStringLiteral("abc")), std::nullopt);
}

TEST(ScreenViews, ConnectionRules) {
    EXPECT_EQ(ConnectionForm::initialAddress(QStringLiteral("https://odoo.example.com")), "odoo.example.com");
    EXPECT_EQ(ConnectionForm::requireSupportedSerie(Json{{"server_serie", "18.0"}}), QStringLiteral("18.0"));
    // An older series, a missing one and "180" must all be refused. The last shows that the dot
    // matters: a check that dropped it would take "180" for "18.0".
    for (const Json& version : {Json{{"server_serie", "17.0"}}, Json::object(), Json{{"server_serie", "180"}}}) {
        try {
            ConnectionForm::requireSupportedSerie(version);
            // Reached only if the call above did not throw; without it a version wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << version.dump();
        } catch (const AppException& error) {
            EXPECT_EQ(error.code(), QStringLiteral("UNSUPPORTED_VERSION"));
            // Trying again would meet the same server version, so the error must not offer it.
            EXPECT_FALSE(error.retryable());
        }
    }
    // Blanks count as filled in the third field but not in the first, where the next line expects
    // a refusal for the same two spaces.
    EXPECT_TRUE(ConnectionForm::requiredFilled(QStringLiteral("db"), QStringLiteral("me"), QStringLiteral("  ")));
    EXPECT_FALSE(ConnectionForm::requiredFilled(QStringLiteral("  "), QStringLiteral("me"), QStringLiteral("x")));
    EXPECT_FALSE(ConnectionForm::requiredFilled(QStringLiteral("db"), QStringLiteral("me"), QString()));
    // A database is filled in only when the field is empty and the server lists exactly one. A
    // typed name is kept, and with two to choose from nothing is picked; an empty result means
    // leave the field alone.
    EXPECT_EQ(ConnectionForm::databaseAfterTest(QString(), {QStringLiteral("only")}), QStringLiteral("only"));
    EXPECT_EQ(ConnectionForm::databaseAfterTest(QStringLiteral("typed"), {QStringLiteral("only")}), std::nullopt);
    EXPECT_EQ(ConnectionForm::databaseAfterTest(QString(), {QStringLiteral("a"), QStringLiteral("b")}), std::nullopt);
    EXPECT_EQ(ConnectionForm::countText({}), QStringLiteral("-"));
}

TEST(ScreenViews, CashierInitial) {
    EXPECT_EQ(CashierScreen::initial(QString()), QStringLiteral("?"));
    // The initial is put in upper case, accents included; a script without case, as in the next
    // line, keeps its letter.
    EXPECT_EQ(CashierScreen::initial(QStringLiteral("éric")), QStringLiteral("É"));
    EXPECT_EQ(CashierScreen::initial(QStringLiteral("سعاد")), QStringLiteral("س"));
    // This letter takes two UTF-16 units in a QString, so cutting after the first one would leave
    // half a character.
    EXPECT_EQ(CashierScreen::initial(QStringLiteral("𝒜lice")), QStringLiteral("𝒜"));
}

TEST(DiagnosticsReport, LinesAndTheNewest150LogEntries) {
    QList<LogEntry> log;
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-14T09:00:00"), Qt::ISODate);
    // One entry a second, numbered from 0 to 159, so each message tells its place; that is 10 more
    // than the limit, and the last one alone is an error.
    for (int i = 0; i < 160; ++i) {
        log.append(
            LogEntry(start.addSecs(i), i == 159 ? LogLevel::error : LogLevel::info, QStringLiteral("line %1").arg(i)));
    }
    const QList<LogEntry> shown = DiagnosticsRun::shownLog(log);
    ASSERT_EQ(shown.size(), 150);
    EXPECT_EQ(shown.front().message(), QStringLiteral("line 159")) << "newest first on screen";
    // The optional flag picks the mark at the head of the line: true gives OK, false gives KO, and
    // no value gives i, for a line that informs without judging.
    const std::vector<DiagnosticCheck> checks{{"Serveur", true, "https://x · Odoo 18.0 · 12 ms"},
                                              {"Imprimantes", false, "Aucune"},
                                              {"Support", std::nullopt, "Corvel"}};
    const QStringList lines = DiagnosticsRun::report(checks, shown).split(QLatin1Char('\n'));
    // Three checks, one empty line and 150 entries. Stopping here on a mismatch protects the
    // indexed reads below.
    ASSERT_EQ(lines.size(), 3 + 1 + 150);
    EXPECT_EQ(lines[0], QStringLiteral("OK Serveur: https://x · Odoo 18.0 · 12 ms"));
    EXPECT_EQ(lines[1], QStringLiteral("KO Imprimantes: Aucune"));
    EXPECT_EQ(lines[2], QStringLiteral("i Support: Corvel"));
    EXPECT_EQ(lines[3], QString());
    // Of 160 entries the 10 oldest, 0 to 9, are cut, so the copy starts at entry 10 although the
    // list handed to report begins with 159.
    EXPECT_EQ(lines[4], log[10].toString()) << "the copy runs oldest first";
    EXPECT_EQ(lines.last(), log[159].toString());
}

}  // namespace
}  // namespace corvel::test
