// The card-terminal flow over a scripted module: start, polling, approval, refusal, network failures, the answer
// window, cancellation and a second attempt under the same reference.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <deque>

#include "core/app_exception.h"
#include "core/clock.h"
#include "support/capture_logger.h"
#include "support/run_task.h"
#include "ui/screens/payment/terminal_dialog.h"
#include "ui/screens/payment/terminal_flow.h"

namespace corvel::test {
namespace {

using Phase = TerminalFlow::Phase;

// Also what ScriptedTerminal answers once its queue is empty, so a test that scripts nothing keeps
// the flow waiting until it changes something itself.
Json pending() {
    return Json{{"done", false}, {"status", "pending"}};
}
// Both done and approved are true here. The flow copies transaction_id and card_type to the
// payment line, and shows card_type with authorisation_code as its detail, "VISA · 123456".
Json approved() {
    return Json{{"done", true},         {"approved", true},
                {"status", "approved"}, {"transaction_id", "PZ1"},
                {"card_type", "VISA"},  {"authorisation_code", "123456"}};
}

// The module's answers, in order; a thrown AppException stands for a failed request.
struct ScriptedTerminal {
    // Taken from the front, one per status call. Functions rather than plain Json, so that an
    // entry can throw in place of answering; a test may also replace the queue while the flow is
    // running.
    std::deque<std::function<Json()>> statuses;
    int references = 0;
    int starts = 0;
    int cancels = 0;
    // One entry per status call, in order: the size counts the calls and the contents show which
    // reference was asked about.
    std::vector<QString> statusRefs;

    // The lambdas capture this, so the ScriptedTerminal must outlive any flow that uses the port.
    // The tests declare it before the TerminalRun, which is therefore destroyed first.
    TerminalPort port(bool connected = true) {
        TerminalPort p;
        p.connected = connected;
        // Attempts that already have a reference use 00001-002-0005 in most tests, so a reference
        // ending in 0007 on the line would show that a new one had been asked for.
        p.reference = [this]() -> QCoro::Task<QString> {
            ++references;
            co_return QStringLiteral("00001-002-0007");
        };
        p.start = [this](double, QString) -> QCoro::Task<Json> {
            ++starts;
            co_return Json::object();
        };
        p.status = [this](QString reference) -> QCoro::Task<Json> {
            statusRefs.push_back(reference);
            if (statuses.empty()) {
                co_return pending();
            }
            // The answer leaves the queue before it is called, so one that throws is used up as
            // well: two network failures in the script are two failed calls, not an endless one.
            const std::function<Json()> next = statuses.front();
            statuses.pop_front();
            co_return next();
        };
        p.cancel = [this](QString) -> QCoro::Task<Json> {
            ++cancels;
            // The call is counted first, then fails, so every test that cancels also shows that
            // the outcome does not depend on the cancel's own answer. The co_return after the
            // throw is not reached, but it makes the lambda a coroutine: the exception travels
            // through the task to whoever awaits it instead of leaving the call directly.
            throw AppException(QStringLiteral("NETWORK"), {}, true);
            co_return Json();
        };
        return p;
    }
};

// Tests about an earlier attempt set terminalRef on this line, and terminalSent too when that
// attempt is still unanswered.
PaymentLine cardLine() {
    return PaymentLine(PaymentMethodInfo(Json{{"id", 2}, {"name", "Carte"}, {"terminal", "adyen"}}), 42.5);
}

TerminalTimings fast() {
    TerminalTimings t;
    // These delays run on real timers, while the answer window is moved by hand through the
    // ManualClock.
    t.pollMs = 5;
    // Longer than the 5 ms limit of one waitFor pass, which leaves room to see the approved phase
    // before the flow closes itself.
    t.approvedCloseMs = 30;
    t.cancelCheckMs = 10;
    return t;
}

// Runs the event loop in passes of up to 5 ms, since the flow's timers and signals need it to
// advance. The limit is real time, not the ManualClock. The condition is read once more at the
// end, so one that came true in the last pass still counts.
bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

struct TerminalRun {
    ManualClock clock;
    CaptureLogger logger;
    // Empty until the flow emits finished; then true for an approved payment and false for one
    // closed without approval.
    std::optional<bool> result;
    // Declared last so that it is destroyed first, before the clock and the logger the flow was
    // given.
    std::unique_ptr<TerminalFlow> flow;

    void start(ScriptedTerminal& terminal, PaymentLine line = cardLine(), bool connected = true) {
        flow = std::make_unique<TerminalFlow>(std::move(line), terminal.port(connected), S(QStringLiteral("en")), clock,
                                              logger, fast());
        // Connected before begin(), so that a finish emitted early is not missed. The lambda holds
        // this, so a TerminalRun must stay where it is once started.
        QObject::connect(flow.get(), &TerminalFlow::finished, [this](bool ok) { result = ok; });
        flow->begin();
    }
};

TEST(TerminalFlow, PendingTwiceThenApprovedWritesTheLineAndClosesByItself) {
    ScriptedTerminal terminal;
    // The first answer goes to the check made before the start, and "unknown" there lets the
    // payment be sent. The three polls then take pending, pending and approved, which gives the
    // four status calls expected below.
    terminal.statuses = {[] { return Json{{"done", false}, {"status", "unknown"}}; }, pending, pending, approved};
    TerminalRun run;
    run.start(terminal);
    ASSERT_TRUE(waitFor([&] { return run.flow->phase() == Phase::approved; }));
    EXPECT_FALSE(run.result.has_value()) << "the approval stays on screen for a moment";
    EXPECT_EQ(run.flow->detail(), QStringLiteral("VISA · 123456"));
    ASSERT_TRUE(waitFor([&] { return run.result.has_value(); }));
    EXPECT_TRUE(*run.result);
    const PaymentLine& line = run.flow->line();
    EXPECT_TRUE(line.approved);
    EXPECT_EQ(line.terminalRef, QStringLiteral("00001-002-0007"));
    EXPECT_EQ(line.transactionId, QStringLiteral("PZ1"));
    EXPECT_EQ(line.cardType, QStringLiteral("VISA"));
    EXPECT_EQ(terminal.starts, 1);
    EXPECT_EQ(terminal.statusRefs.size(), 4u) << "one check before the start, then three polls";
}

TEST(TerminalFlow, EndsOfAPayment) {
    struct Case {
        const char* name;
        std::function<Json()> answer;
        Phase phase;
        const char* detail;
    };
    // An answer with done set to 1 is not an end, even with approved beside it: the flow stays in
    // waiting and goes on polling. The last case throws without the flag that the NETWORK failures
    // carry, and that ends in the error phase instead of another poll.
    const Case cases[] = {
        {"refused",
         [] {
             return Json{{"done", true}, {"status", "DECLINED"}};
         },
         Phase::refused, "Payment refused by the terminal (DECLINED)."},
        {"cancelled",
         [] {
             return Json{{"done", true}, {"cancelled", true}, {"status", "cancelled"}};
         },
         Phase::cancelled, "Payment cancelled on the terminal."},
        {"done not exactly true",
         [] {
             return Json{{"done", 1}, {"approved", true}};
         },
         Phase::waiting, ""},
        {"server refusal", []() -> Json { throw AppException(QStringLiteral("CORVEL:TERMINAL_BUSY")); }, Phase::error,
         ""},
    };
    for (const Case& c : cases) {
        ScriptedTerminal terminal;
        // The pending answer is used by the check before the start, so the case's own answer is
        // the first thing a poll receives.
        terminal.statuses = {pending, c.answer};
        TerminalRun run;
        run.start(terminal);
        ASSERT_TRUE(waitFor([&] { return terminal.statusRefs.size() >= 3 || run.flow->phase() != Phase::sending; }))
            << c.name;
        // The waiting phase can be reached before the scripted answer has been asked for, so two
        // status calls are required as well. The return value is left unchecked because the
        // expectation that follows reports a miss with the case's name.
        waitFor([&] { return run.flow->phase() == c.phase && terminal.statusRefs.size() >= 2; });
        EXPECT_EQ(run.flow->phase(), c.phase) << c.name;
        if (*c.detail) {
            EXPECT_EQ(run.flow->detail(), QString::fromUtf8(c.detail)) << c.name;
        }
        EXPECT_FALSE(run.flow->line().approved) << c.name;
        EXPECT_FALSE(run.result.has_value()) << c.name << ": a refusal waits for OK";
    }
}

TEST(TerminalFlow, NetworkFailuresDoNotStopPolling) {
    ScriptedTerminal terminal;
    const auto unreachable = []() -> Json { throw AppException(QStringLiteral("NETWORK"), {}, true); };
    // After the check before the start, two polls fail and the third is approved: the failure
    // count goes 1, 2, then back to 0.
    terminal.statuses = {pending, unreachable, unreachable, approved};
    TerminalRun run;
    run.start(terminal);
    ASSERT_TRUE(waitFor([&] { return run.flow->networkFailures() == 2; }));
    ASSERT_TRUE(waitFor([&] { return run.result.has_value(); }));
    EXPECT_TRUE(*run.result);
    EXPECT_EQ(run.flow->networkFailures(), 0) << "the first answer clears the note";
}

TEST(TerminalFlow, TheWindowRunsFromTheStartAndCheckAgainOpensAFreshOne) {
    ScriptedTerminal terminal;
    TerminalRun run;
    // Counted from the clock's creation, 500'000 ms would already exceed the 300'001 ms that end
    // the window further down, and the flow would never stay in waiting.
    run.clock.advanceMs(500'000);  // time before the terminal was asked does not count
    run.start(terminal);
    ASSERT_TRUE(waitFor([&] { return run.flow->phase() == Phase::waiting; }));
    ASSERT_TRUE(waitFor([&] { return terminal.statusRefs.size() >= 3; }));
    EXPECT_EQ(run.flow->phase(), Phase::waiting);
    run.clock.advanceMs(300'001);
    ASSERT_TRUE(waitFor([&] { return run.flow->phase() == Phase::noAnswer; }));
    const size_t polls = terminal.statusRefs.size();
    // At one poll every 5 ms, 50 ms would leave time for about ten more, so an unchanged count
    // means that polling has really stopped.
    QDeadlineTimer idle(50);
    waitFor([&] { return idle.hasExpired(); });
    EXPECT_EQ(terminal.statusRefs.size(), polls) << "polling stopped";

    // The clock is not moved back, so the approval can be received only if checkAgain() opens a
    // new window: the old one is still over.
    terminal.statuses = {approved};
    run.flow->checkAgain();
    EXPECT_EQ(run.flow->phase(), Phase::waiting);
    ASSERT_TRUE(waitFor([&] { return run.result.has_value(); }));
    EXPECT_TRUE(*run.result);
}

TEST(TerminalFlow, CancelBeforeTheReferenceClosesAtOnceWithoutACall) {
    ScriptedTerminal terminal;
    TerminalRun run;
    // No waiting is needed in this test: without a connection begin() reaches the error phase
    // before it returns, and cancel() finishes the flow in the same way.
    run.start(terminal, cardLine(), false);
    EXPECT_EQ(run.flow->phase(), Phase::error) << "offline: nothing is sent";
    EXPECT_EQ(run.flow->detail(), S(QStringLiteral("en")).t(QStringLiteral("terminal.offline")));
    run.flow->cancel();
    ASSERT_TRUE(run.result.has_value());
    EXPECT_FALSE(*run.result);
    EXPECT_EQ(terminal.references + terminal.starts + terminal.cancels, 0);
    EXPECT_TRUE(terminal.statusRefs.empty());
}

TEST(TerminalFlow, ACancelThatFailsStillEndsOnTheLastStatus) {
    ScriptedTerminal terminal;
    TerminalRun run;
    run.start(terminal);
    ASSERT_TRUE(waitFor([&] { return run.flow->phase() == Phase::waiting; }));
    // Nothing is scripted, so the status stays pending after the failed cancel, and the flow
    // closes with false.
    run.flow->cancel();
    EXPECT_EQ(run.flow->phase(), Phase::cancelling);
    ASSERT_TRUE(waitFor([&] { return run.result.has_value(); }));
    EXPECT_FALSE(*run.result);
    EXPECT_EQ(terminal.cancels, 1);

    // The terminal approved after all: the last status check shows it, and the flow still closes with true.
    ScriptedTerminal late;
    TerminalRun second;
    second.start(late);
    ASSERT_TRUE(waitFor([&] { return second.flow->phase() == Phase::waiting; }));
    // Set before cancel(), so that any status asked from here on reports the approval; three
    // copies cover more than one call.
    late.statuses = {approved, approved, approved};
    second.flow->cancel();
    ASSERT_TRUE(waitFor([&] { return second.result.has_value(); }));
    EXPECT_TRUE(*second.result);
}

TEST(TerminalFlow, ASecondAttemptReusesTheReferenceAndTakesAnEarlierApproval) {
    ScriptedTerminal terminal;
    // Used by the check before the start. The approval found there completes the line directly, so
    // start is not called and one status call is enough.
    terminal.statuses = {approved};
    PaymentLine line = cardLine();
    line.terminalRef = QStringLiteral("00001-002-0005");
    TerminalRun run;
    run.start(terminal, line);
    ASSERT_TRUE(waitFor([&] { return run.result.has_value(); }));
    EXPECT_TRUE(*run.result);
    EXPECT_EQ(terminal.references, 0);
    EXPECT_EQ(terminal.starts, 0) << "no second charge";
    EXPECT_EQ(terminal.statusRefs, std::vector<QString>{QStringLiteral("00001-002-0005")});
}

// A card refused or a payment cancelled can be tried again on the same line: the earlier end under its reference
// does not stand for the new attempt, which asks the terminal again.
TEST(TerminalFlow, ASecondAttemptAfterARefusalOrACancelAsksTheTerminalAgain) {
    for (const char* earlier : {"refused", "cancelled"}) {
        SCOPED_TRACE(earlier);
        ScriptedTerminal terminal;
        // A std::string, so that the comparison in the lambda is on the text and not on pointers;
        // the lambda keeps its own copy.
        const std::string status = earlier;
        terminal.statuses = {[status] {
                                 return Json{{"done", true}, {"cancelled", status == "cancelled"}, {"status", status}};
                             },
                             pending, approved};
        PaymentLine line = cardLine();
        line.terminalRef = QStringLiteral("00001-002-0005");
        TerminalRun run;
        run.start(terminal, line);
        ASSERT_TRUE(waitFor([&] { return run.result.has_value(); }));
        EXPECT_TRUE(*run.result);
        EXPECT_EQ(terminal.starts, 1) << "the terminal was asked again";
        EXPECT_EQ(terminal.references, 0) << "under the same reference";
        EXPECT_EQ(run.flow->line().terminalRef, QStringLiteral("00001-002-0005"));
    }
}

// A payment the terminal was asked for and has not answered yet (the screen gave up, the program ended) may still be
// made by the customer: a new attempt on its line waits for it under its reference and never sends a second one.
// Its end, whatever it is, is shown; a refusal then leaves the line free for a new payment.
TEST(TerminalFlow, APaymentSentAndUnansweredIsWaitedForNeverSentAgain) {
    for (const bool approves : {true, false}) {
        SCOPED_TRACE(approves);
        ScriptedTerminal terminal;
        // The first branch is wrapped in std::function because the two sides of the conditional
        // need a common type, to which the lambda then converts.
        terminal.statuses = {pending, pending, approves ? std::function<Json()>(approved) : [] {
                                 return Json{{"done", true}, {"status", "refused"}};
                             }};
        PaymentLine line = cardLine();
        line.terminalRef = QStringLiteral("00001-002-0005");
        // This flag separates the case from the earlier attempts above: with it set, a pending
        // answer leads to polling without a start.
        line.terminalSent = true;
        TerminalRun run;
        run.start(terminal, line);
        if (approves) {
            ASSERT_TRUE(waitFor([&] { return run.result.has_value(); }));
            EXPECT_TRUE(*run.result);
            EXPECT_TRUE(run.flow->line().approved);
        } else {
            ASSERT_TRUE(waitFor([&] { return run.flow->phase() == Phase::refused; }));
            EXPECT_FALSE(run.flow->line().terminalSent) << "ended without money: a new attempt may be sent";
        }
        EXPECT_EQ(terminal.starts, 0) << "no second payment while the first is unknown";
        EXPECT_EQ(terminal.references, 0);
        EXPECT_EQ(terminal.statusRefs.size(), 3u);
    }
}

// The dialog answers Enter like every other one: on the focused "Cancel the payment" while the terminal waits, then
// on the OK of the result, which tells a cancelled payment as cancelled and not as refused.
// Removing a line sent to the terminal cancels it there under its own reference first; only a status that says how
// it ended decides, whatever the cancel call answered.
TEST(TerminalFlow, ACancelBeforeARemovalTellsHowThePaymentEnded) {
    using Result = TerminalCancel::Result;
    struct Case {
        const char* name;
        std::vector<std::function<Json()>> statuses;
        bool connected;
        Result result;
        bool sent;
        bool approved;
        int statusCalls;
    };
    const auto cancelled = [] { return Json{{"done", true}, {"cancelled", true}, {"status", "cancelled"}}; };
    const auto unreachable = []() -> Json { throw AppException(QStringLiteral("NETWORK"), {}, true); };
    // The cancel is followed by at most two status checks, ending at the first that reports an
    // end. When neither does, as with two pending answers, the result is unconfirmed and
    // terminalSent stays true, so the payment still counts as open. Offline makes no call at all
    // and leaves the line as sent.
    const Case cases[] = {
        {"cancelled", {cancelled}, true, Result::cancelled, false, false, 1},
        {"approved before the cancel", {approved}, true, Result::approved, false, true, 1},
        {"ended a moment later", {pending, cancelled}, true, Result::cancelled, false, false, 2},
        {"still open", {pending, pending}, true, Result::unconfirmed, true, false, 2},
        {"unreachable", {unreachable, unreachable}, true, Result::unconfirmed, true, false, 2},
        {"offline", {}, false, Result::offline, true, false, 0},
    };
    for (const Case& c : cases) {
        ScriptedTerminal terminal;
        terminal.statuses.assign(c.statuses.begin(), c.statuses.end());
        PaymentLine line = cardLine();
        line.terminalRef = QStringLiteral("00001-002-0007");
        line.terminalSent = true;
        const TerminalCancel outcome = runTask(cancelAtTerminal(terminal.port(c.connected), line, fast()));
        EXPECT_EQ(outcome.result, c.result) << c.name;
        EXPECT_EQ(outcome.line.terminalSent, c.sent) << c.name;
        EXPECT_EQ(outcome.line.approved, c.approved) << c.name;
        EXPECT_EQ(outcome.line.terminalRef, line.terminalRef) << c.name;
        // The scripted cancel throws in every connected case, so the differing results above come
        // from the statuses alone.
        EXPECT_EQ(terminal.cancels, c.connected ? 1 : 0) << c.name;
        EXPECT_EQ(static_cast<int>(terminal.statusRefs.size()), c.statusCalls) << c.name;
        EXPECT_EQ(terminal.starts, 0) << c.name;
    }
}

TEST(TerminalDialog, EnterPressesTheButtonOfEachPhaseAndACancelIsToldAsACancel) {
    ScriptedTerminal terminal;
    TerminalRun run;
    run.start(terminal);
    // Declared after the run, so the window and the dialog it owns are destroyed before the flow
    // the dialog refers to.
    QWidget window;
    auto* dialog = new TerminalDialog(*run.flow, QStringLiteral("42,50 DH"), &window);
    (new QVBoxLayout(&window))->addWidget(dialog);
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt reports a focus widget only while a window of the application is active, so both
    // conditions must hold before the focus is checked.
    ASSERT_TRUE(waitFor([&] { return run.flow->phase() == Phase::waiting && window.isActiveWindow(); }));
    ASSERT_EQ(QApplication::focusWidget(), dialog->cancelButton());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(run.flow->phase(), Phase::cancelling) << "Enter pressed the cancel button";
    // Until now the empty queue kept the payment pending. This gives the check after the cancel a
    // definite end, so the flow shows the cancelled phase and waits for OK, where a status still
    // pending would close it by itself.
    terminal.statuses = {[] { return Json{{"done", true}, {"cancelled", true}, {"status", "cancelled"}}; }};
    ASSERT_TRUE(waitFor([&] { return run.flow->phase() == Phase::cancelled; }));
    EXPECT_EQ(terminal.cancels, 1) << "Enter cancelled the payment";
    EXPECT_EQ(dialog->phaseText(), QStringLiteral("Paiement annulé"));
    EXPECT_TRUE(dialog->okButton()->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), dialog->okButton()) << "the result's button takes the keys";
    EXPECT_FALSE(run.result.has_value());
    // The keypad's Enter, where the first press used the main Return key: both must press the
    // focused button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    ASSERT_TRUE(waitFor([&] { return run.result.has_value(); }));
    EXPECT_FALSE(*run.result);
}

}  // namespace
}  // namespace corvel::test
