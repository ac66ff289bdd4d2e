#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_odoo_fixture.h"
#include "sim_plan.h"
#include "sim_view.h"
#include "till_process.h"

namespace corvel::sim {

struct DayOptions {
    uint64_t seed = 1;
    int count = 40;
    std::optional<std::vector<int>> indexes;  // the operations run; all when none
    Mix mix = Mix::usual;
    int grammar = kGrammar;  // how the day's operations and faults are drawn (see sim_plan.h)
    double timeoutScale = 0.06;
    // A shrink gives up after this long, with the shortest list found so far.
    int shrinkMinutes = 20;
    QString executable;  // this test program, run as the tills
    bool verbose = false;
    // Broken invariants whose "<invariant>: <what>" holds one of these texts are passed over (a fault known and
    // under repair elsewhere, so that the day goes on to find the others).
    std::vector<std::string> ignore;
    // Told after every step: the step, its operation and what it did.
    std::function<void(const std::string& line)> log;
};

struct DayResult {
    std::optional<Violation> violation;
    int failedStep = -1;  // the index of the operation after which it was seen; -1 at the end of the day
    std::string failedOp;
    std::string harness;  // the simulation itself could not go on (not a fault of the till)
    int ops = 0;
    int faults = 0;
    int kills = 0;
    int restarts = 0;
    int sales = 0;
    double seconds = 0;
    std::vector<std::string> trace;  // one line per step
};

// One simulated shop day: the fake server, the workstation A (and B when the day needs it), the day's operations
// one after the other with their faults, the invariants after each, then the faults stopped, the queues drained and
// the day's end checked.
class World {
public:
    explicit World(DayOptions options);
    ~World();

    DayResult run();

private:
    struct Step {
        std::string did;
        bool faults = false;
    };

    void startServer();
    void serverDown();
    bool serverUp();
    // The server's view, or an empty one while it is down.
    ServerView readServerView();
    // The operation's faults set on the server; a fault that kills a till kills the one named (A when none).
    void setFaults(const OpFaults& faults, const ServerView& before, TillProcess* till = nullptr);
    // The faults taken off the server, what each met noted first (the calls it fired on, the sales it refused).
    void clearFaults();
    // The operation's faults that met a call, each one not met said in its trace.
    int faultsMet(const OpFaults& faults, std::string& did);
    // The calls held past their time-out that the server has not acted on yet.
    int delayedInFlight();
    size_t serverLogSize();
    // The labels of the calls the server logged since that many entries.
    std::string serverCalls(size_t since);
    // An ended server started again; calls held past their time-out waited for when all (or on the first
    // grammar's days, whose answers are held a moment only); otherwise they land during the steps that follow.
    void settleServer(bool all = false);
    void approveLateCardPayments();
    void noteTerminalPlan(const std::string& plan);

    // A workstation's start (or restart), retried while its first start meets a server that is down.
    bool startTill(TillProcess& till, uint64_t answer, std::string& did);
    // Runs one operation on a till; restarts it when it was killed. False when the till crashed or hung.
    bool tillOp(TillProcess& till, const Json& op, Json& report, std::string& did, int timeoutMs = 120000);
    TillProcess& tillB(std::string& did);

    Step runOp(const Op& op);
    // The restart after the damage or the restore meets the operation's server faults, as a kill's does.
    Step damage(const Op& op, const OpFaults& faults);
    Step restore(const Op& op, bool other, const OpFaults& faults);
    Step folderCopy(const Op& op, const OpFaults& faults);
    // What the sixth grammar aims at the till's own keeping: an unsent sale's journal leaf damaged, the saved values
    // damaged under a held card sale, the wipe asked over an unsent sale.
    Step damageUnsent(const Op& op, const OpFaults& faults);
    Step damageHeld(const Op& op, const OpFaults& faults);
    Step wipeUnsent(const Op& op, const OpFaults& faults);
    // A held sale recalled comes back with the card payment it was set aside with.
    void judgeRecall(const Json& report);
    // A reward picked on a sale that returns goods is refused with its reason and changes nothing.
    void judgeRewardOnReturn(const Json& report);
    void judgeCloseNamesRefused(const Json& report, const Journal& before);
    void judgeBackOffice(const Json& report, const ServerView& before);
    std::optional<Violation> firstHeeded(const std::vector<Violation>& found) const;
    std::optional<Violation> check(const std::string& opKind, int step, bool faults, bool endOfDay);
    std::vector<Violation> withoutLag(std::vector<Violation> found);
    bool drain(std::string& did);

    DayOptions m_options;
    QTemporaryDir m_root;
    std::unique_ptr<test::FakeOdoo> m_server;
    std::unique_ptr<TillProcess> m_a;
    std::unique_ptr<TillProcess> m_b;
    // A copy of A's folder started on a second machine beside B (B itself when the day had none).
    std::unique_ptr<TillProcess> m_c;
    // The sales a copied folder brought with it, by till: A's, judged in A's journal, not as the copy's.
    std::map<std::string, std::set<std::string>> m_copiedRows;
    Ledger m_ledger;
    Json m_lastReport = Json::object();
    std::vector<std::string> m_backupsA;
    std::vector<std::string> m_backupsB;
    std::set<std::string> m_destroyed;
    std::set<std::string> m_lateReferences;
    std::set<std::string> m_knownTerminal;
    // What the faults set for the operation met: their methods' calls fired on, the server ended by one.
    std::map<std::string, int> m_fired;
    bool m_serverEnded = false;
    size_t m_armedLog = 0;
    // Every sale a refusal (or an Odoo error) was injected on: a sale refused otherwise was refused by the day's
    // server on its own.
    std::set<std::string> m_refusedUuids;
    std::optional<Violation> m_crash;
    std::optional<Violation> m_stepViolation;
    // The number of operations after which a server taken down comes back by itself; -1: none planned.
    int m_upAfter = -1;
    // The day took the server down (an "offline"): it stays down until brought back.
    bool m_plannedDown = false;
    std::string m_harness;
    DayResult m_result;
};

// Delta debugging: chunks of the list are taken out, ever smaller, while what is left still fails; gives the shortest
// list found, every element of which is needed for the failure.
std::vector<int> shrinkIndexes(std::vector<int> failing,
                               const std::function<bool(const std::vector<int>&)>& stillFails);

// A failing day made short: operations are taken out in chunks while the same failure still comes (the same
// invariant, broken in the same words by the same kind of operation); gives the shortest list of indexes found
// within the options' time for it.
std::vector<int> shrink(const DayOptions& options, const std::vector<int>& failing, const Violation& violation,
                        const std::string& failedOp, const std::function<void(const std::string&)>& progress);
// What a failure says with its figures, references and identifiers taken out.
std::string failureShape(const std::string& what);

// The command that replays a day (or the listed operations of it).
std::string replayCommand(uint64_t seed, int count, const std::optional<std::vector<int>>& indexes,
                          Mix mix = Mix::usual, int grammar = kGrammar);

}  // namespace corvel::sim
