#include "sim_world.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <sstream>

#include "data/store/sqlite_connection.h"
#include "sim_random.h"
#include "till_child.h"

namespace corvel::sim {

namespace {

constexpr int kProducts = 40;

std::string shortJson(const Json& value, size_t limit = 160) {
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > limit) {
        text = text.substr(0, limit) + "…";
    }
    return text;
}

// Where a table of a closed database starts, the write-ahead log emptied into the file first.
struct Pages {
    int64_t root = 0;
    int64_t size = 0;
};

std::optional<Pages> tablePages(const QString& path, const std::string& table) {
    try {
        SqliteConnection file(path.toStdString(), SqliteConnection::Mode::readWrite);
        file.query("PRAGMA wal_checkpoint(TRUNCATE)");
        const SqlRows root =
            file.query("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?", {table});
        if (root.empty()) {
            return std::nullopt;
        }
        return Pages{root.front().at(0).toInteger().value_or(0),
                     file.query("PRAGMA page_size").front().at(0).toInteger().value_or(4096)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The till after a step, in a few words: its screen, its cart, what it did and what it noted.
std::string summary(const Json& report) {
    std::string out = report.value("screen", std::string());
    if (report.value("phase", std::string()) != "AppPhase.pos") {
        out += "[" + report.value("phase", std::string()) + "]";
    }
    const Json& cart = report.value("cart", Json::object());
    out += " cart=" + std::to_string(cart.value("lines", Json::array()).size());
    if (!cart.value("terminal", Json::array()).empty()) {
        out += "+card" + shortJson(cart["terminal"], 80);
    }
    out += " pending=" + shortJson(report.value("pending", Json())) + (report.value("online", false) ? "" : " offline");
    if (report.contains("receipt")) {
        out += " receipt=" + report["receipt"].value("state", std::string());
    }
    out += " " + shortJson(report.value("did", Json()), 200);
    if (report.contains("then")) {
        out += " then " + shortJson(report["then"], 200);
    }
    if (report.contains("steps")) {
        out += " " + shortJson(report["steps"], 200);
    }
    for (const char* key :
         {"dialog", "shown", "seen", "told", "lines", "phase_after", "confirm", "before", "after", "left", "still",
          "trail", "staged", "refused", "still_staged", "picked", "returns", "again"}) {
        if (report.contains(key)) {
            out += std::string(" ") + key + "=" + shortJson(report[key], 300);
        }
    }
    if (report.contains("notes")) {
        out += " notes " + shortJson(report["notes"], 300);
    }
    return out;
}

}  // namespace

World::World(DayOptions options) : m_options(std::move(options)) {
    // CORVEL_SIM_KEEP=1 keeps the day's folders (the tills' files and logs, the server's state) for a look after it.
    if (qEnvironmentVariableIsSet("CORVEL_SIM_KEEP")) {
        m_root.setAutoRemove(false);
        std::fprintf(stderr, "the day's folders are kept in %s\n", qPrintable(m_root.path()));
    }
}

World::~World() {
    m_a.reset();
    m_b.reset();
    m_c.reset();
    if (m_server) {
        m_server->kill();
    }
}

// ---- the server

void World::startServer() {
    m_plannedDown = false;
    if (!m_server) {
        test::FakeOdooOptions options;
        options.size = kProducts;
        options.seed = 1;
        options.stateDir = m_root.path() + QStringLiteral("/server");
        m_server = std::make_unique<test::FakeOdoo>(options);
    }
    if (!serverUp()) {
        // Gone by an exit fault, or stopped by the day: its process may not be reaped yet.
        m_server->kill();
        m_server->start();
    }
}

void World::serverDown() {
    m_plannedDown = true;
    if (m_server) {
        m_server->kill();
    }
}

// Whether the server answers now (a process that ended by itself is only known so by asking).
bool World::serverUp() {
    if (!m_server || !m_server->isRunning()) {
        return false;
    }
    try {
        return m_server->control({{"action", "ping"}}).value("ok", false) == true;
    } catch (const std::exception&) {
        return false;
    }
}

ServerView World::readServerView() {
    if (!serverUp()) {
        return {};
    }
    try {
        return readServer(m_server->control({{"action", "state"}})["state"]);
    } catch (const std::exception&) {
        return {};
    }
}

void World::setFaults(const OpFaults& faults, const ServerView& before, TillProcess* till) {
    if (!serverUp()) {
        return;
    }
    m_armedLog = serverLogSize();
    TillProcess* killed = till ? till : m_a.get();
    Random r(faults.calls.empty() ? 0 : faults.calls.size() * 7919);
    for (const CallFault& call : faults.calls) {
        Json fault = call.fault;
        if (call.killsTill) {
            fault["pid"] = killed ? killed->pid() : 0;
        }
        if (call.needsOwnReference) {
            // The sale the status is asked about: the one on the receipt screen, or the newest the journal waits to
            // send.
            std::string reference;
            if (m_lastReport.contains("receipt") && m_lastReport["receipt"].is_object()) {
                reference = m_lastReport["receipt"].value("reference", std::string());
            }
            if (reference.empty() && killed) {
                for (const JournalRow& row : readJournal("A", killed->databasePath().toStdString()).rows) {
                    if (row.status == "pending") {
                        reference = row.reference;
                    }
                }
            }
            if (reference.empty()) {
                fault["result"] = Json::object();
            } else {
                fault["result"]["name"] = reference;
                fault["result"]["pos_reference"] = reference;
            }
        }
        if (call.needsOtherOrder) {
            const Json orders = before.raw.value("orders", Json::array());
            std::vector<const Json*> others;
            for (const Json& o : orders) {
                if (o.value("refunded_order_id", Json(false)) == false) {
                    others.push_back(&o);
                }
            }
            if (others.empty()) {
                fault["result"] = Json::object();
            } else {
                const Json& other = *others[r.below(others.size())];
                if (fault.value("result", Json::object()).value("exists", true) == false) {
                    fault["result"] = {{"exists", false},
                                       {"id", other["id"]},
                                       {"name", other["name"]},
                                       {"pos_reference", other["pos_reference"]}};
                } else if (call.method == "get_order_status") {
                    fault["result"] = {{"exists", true},
                                       {"id", other["id"]},
                                       {"name", other["name"]},
                                       {"state", other["state"]},
                                       {"pos_reference", other["pos_reference"]},
                                       {"amount_total", other["amount_total"]},
                                       {"session_id", other["session_id"]}};
                } else {
                    fault["result"] = other;
                }
            }
        }
        try {
            m_server->setFault(fault);
        } catch (const std::exception&) {
        }
    }
}

size_t World::serverLogSize() {
    if (!serverUp()) {
        return 0;
    }
    try {
        return m_server->requestLog().size();
    } catch (const std::exception&) {
        return 0;
    }
}

std::string World::serverCalls(size_t since) {
    if (!serverUp()) {
        return " (server down)";
    }
    std::string calls;
    try {
        const Json log = m_server->requestLog(since);
        for (const Json& entry : log) {
            calls += " " + entry.value("label", std::string());
        }
    } catch (const std::exception&) {
    }
    return calls;
}

void World::clearFaults() {
    if (!serverUp()) {
        return;
    }
    try {
        const Json set = m_server->control({{"action", "faults"}}).value("faults", Json::array());
        Json log;
        for (const Json& fault : set) {
            const int fired = fault.value("fired", 0);
            const std::string method = fault.value("method", std::string());
            if (fired <= 0) {
                continue;
            }
            m_fired[method] += fired;
            // The sales the refusal met: the calls of its method since it was set, the n-th of them or all.
            const std::string kind = fault.value("kind", std::string());
            if (kind != "refusal" && kind != "rpc_error") {
                continue;
            }
            if (log.is_null()) {
                log = m_server->requestLog(m_armedLog);
            }
            static const QRegularExpression uuidPattern(
                QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
            const int nth = fault.value("nth", 0);
            int seen = 0;
            for (const Json& entry : log) {
                if (method != "*" && entry.value("label", std::string()) != method) {
                    continue;
                }
                ++seen;
                if (nth > 0 && seen != nth) {
                    continue;
                }
                const QString args = QString::fromStdString(entry.value("args", Json()).dump());
                for (auto it = uuidPattern.globalMatch(args); it.hasNext();) {
                    m_refusedUuids.insert(it.next().captured().toStdString());
                }
            }
        }
        m_server->clearFaults();
    } catch (const std::exception&) {
    }
}

int World::faultsMet(const OpFaults& faults, std::string& did) {
    int met = 0;
    for (const CallFault& call : faults.calls) {
        const auto fired = m_fired.find(call.fault.value("method", std::string()));
        if ((fired != m_fired.end() && fired->second > 0) || (call.endsServer && m_serverEnded)) {
            ++met;
        } else {
            did += " {" + call.name + ": met no call}";
        }
    }
    return met;
}

int World::delayedInFlight() {
    if (!serverUp()) {
        return 0;
    }
    try {
        return m_server->control({{"action", "ping"}}).value("delayed", 0);
    } catch (const std::exception&) {
        return 0;
    }
}

// Calls held back by a delay are handled before the step is judged on the first grammar's days; on the others the
// server acts late, during the steps that follow, after the cashier went on.
void World::settleServer(bool all) {
    if (!m_plannedDown && !serverUp()) {
        // An exit fault ended it: it comes back at once, with what it saved.
        m_serverEnded = true;
        startServer();
        return;
    }
    if (!all && m_options.grammar >= 2) {
        return;
    }
    for (QDeadlineTimer deadline(all ? 60000 : 30000); serverUp() && !deadline.hasExpired();) {
        try {
            if (m_server->control({{"action", "ping"}}).value("delayed", 0) == 0) {
                return;
            }
        } catch (const std::exception&) {
            return;
        }
        QThread::msleep(50);
    }
}

void World::approveLateCardPayments() {
    if (!serverUp()) {
        return;
    }
    for (const std::string& reference : m_lateReferences) {
        try {
            m_server->setTerminalOutcome(reference, "approved");
        } catch (const std::exception&) {
        }
    }
    m_lateReferences.clear();
}

void World::noteTerminalPlan(const std::string& plan) {
    const ServerView view = readServerView();
    for (const auto& [key, status] : view.terminalStatus) {
        if (m_knownTerminal.insert(key).second && status == "pending" && plan == "late") {
            m_lateReferences.insert(key.substr(key.find('|') + 1));
        }
    }
}

// ---- the workstations

bool World::startTill(TillProcess& till, uint64_t answer, std::string& did) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const TillProcess::Event ev = till.start(answer + static_cast<uint64_t>(attempt) * 104729);
        ++m_result.restarts;
        if (ev.kind == "ready") {
            if (&till == m_a.get()) {
                m_lastReport = ev.report;
            }
            did += " " + till.name().toStdString() + " up(" + ev.report.value("phase", std::string()) + "," +
                   ev.report.value("screen", std::string()) + ")";
            if (ev.report.contains("notes")) {
                did += " notes " + shortJson(ev.report["notes"], 300);
            }
            if (!ev.report.value("start", Json::array()).empty()) {
                did += " start:" + shortJson(ev.report["start"], 200);
            }
            return true;
        }
        if (ev.kind == "start_failed") {
            did += " start_failed:" + shortJson(ev.report, 200);
            continue;
        }
        if (ev.kind == "died" && ev.crashed) {
            m_crash = Violation{"the till never crashes", "at its start: " + ev.crash};
            return false;
        }
        if (ev.kind == "died" && ev.crash.rfind("not started", 0) == 0) {
            // The program itself could not be run: the simulation's failure, not the till's.
            m_harness = ev.crash;
            return false;
        }
        did += " start " + ev.kind + " " + ev.crash.substr(0, 300);
    }
    m_crash = Violation{"the till starts again from its files", did};
    return false;
}

bool World::tillOp(TillProcess& till, const Json& op, Json& report, std::string& did, int timeoutMs) {
    if (!till.running()) {
        if (!startTill(till, op.value("seed", uint64_t{0}) ^ 0x5eed, did)) {
            return false;
        }
    }
    const TillProcess::Event ev = till.perform(op, timeoutMs);
    if (ev.kind == "done") {
        report = ev.report;
        if (&till == m_a.get()) {
            m_lastReport = report;
        }
        return true;
    }
    if (ev.kind == "exit" ? ev.report.value("asked", false) != true : (ev.kind == "died" && ev.ended)) {
        // Nobody asked it to: its window closed, or the program ended with an exit code.
        m_crash = Violation{"the till never ends unasked",
                            "during " + op.value("op", std::string()) + ": " +
                                (ev.kind == "exit" ? "its window closed (last key \"" +
                                                         ev.report.value("last_key", std::string()) + "\")"
                                                   : ev.crash)};
        return false;
    }
    if (ev.kind == "exit" || (ev.kind == "died" && !ev.crashed)) {
        // Killed as planned (at a commit, or by the server with a call in flight), or the program ended itself:
        // started again from its files.
        ++m_result.kills;
        report = Json::object();
        did += ev.kind == "exit" ? " [ended]" : " [killed]";
        // The start that follows meets a server without the operation's faults.
        clearFaults();
        settleServer();
        return startTill(till, op.value("seed", uint64_t{0}) ^ 0xC0FFEE, did);
    }
    if (ev.kind == "died") {
        m_crash = Violation{"the till never crashes", "during " + op.value("op", std::string()) + ": " + ev.crash};
        return false;
    }
    m_crash = Violation{"the till answers every operation", op.value("op", std::string()) + " did not end within " +
                                                                std::to_string(timeoutMs / 1000) + " s"};
    return false;
}

TillProcess& World::tillB(std::string& did) {
    if (!m_b) {
        m_b = std::make_unique<TillProcess>(m_options.executable, m_root.path(), QStringLiteral("B"), 2,
                                            QStringLiteral("0000"), m_options.timeoutScale);
    }
    if (!m_b->running()) {
        startTill(*m_b, m_options.seed ^ 0xB, did);
    }
    return *m_b;
}

// ---- the operations

World::Step World::runOp(const Op& op) {
    Step step;
    if (!serverUp() && m_upAfter >= 0 && m_result.ops >= m_upAfter) {
        startServer();
        m_upAfter = -1;
        step.did += " (server back)";
    }
    OpFaults faults = drawFaults(asMet(op, m_lastReport), m_options.timeoutScale);
    approveLateCardPayments();
    Random r(partSeed(op.seed, 5));
    const std::string& kind = op.kind;
    if (kind == "escape") {
        // The cashier's way back is judged with the server answering as it should.
        faults.calls.clear();
    }
    if (!serverUp()) {
        faults.calls.clear();
    }
    for (const CallFault& call : faults.calls) {
        step.did += " {" + call.name + "}";
    }
    step.faults = !faults.calls.empty();
    m_fired.clear();
    m_serverEnded = false;
    // Counted once the operation is over: a fault counts when it met a call, a kill when it landed.
    const auto count = [&](Step& done) {
        m_result.faults += faultsMet(faults, done.did);
        return done;
    };
    const ServerView before = faults.calls.empty() ? ServerView{} : readServerView();

    if (isTillOp(kind)) {
        const size_t logBefore = serverLogSize();
        if (serverUp()) {
            try {
                m_server->setTerminalOutcome(
                    "", faults.terminal == "approved" || faults.terminal == "refused" ? faults.terminal : "pending");
            } catch (const std::exception&) {
            }
        }
        Json j = {{"op", kind}, {"seed", op.seed}, {"tag", "A" + std::to_string(op.index)}};
        if (faults.commitKill) {
            j["kill"] = {{"table", faults.commitKill->table},
                         {"nth", faults.commitKill->nth},
                         {"when", faults.commitKill->after ? "after" : "before"}};
            step.did += " {kill at commit " + std::to_string(faults.commitKill->nth) + " of " +
                        faults.commitKill->table + (faults.commitKill->after ? " after}" : " before}");
        }
        if (kind == "wait") {
            j["ms"] = 500 + r.pick(2500);
        }
        if (drawsWritesInDoubt(op.grammar)) {
            // Told a write failed or may have been made, the cashier confirms it again as the dialog offers.
            j["again"] = Random(partSeed(op.seed, 18)).pick(3);
        }
        if (faults.resendThenCheck) {
            j["resend_then_check"] = true;
        }
        if (faults.resumeAgain) {
            j["resume_again"] = true;
        }
        if (op.grammar >= 3) {
            // The receipt printer refuses its jobs, or takes them and never ends, for the operation: the print queue
            // keeps them to try again, and a kill meanwhile takes them with the till.
            const int printer = Random(partSeed(op.seed, 13)).pick(100);
            if (printer < 8 || printer >= 96) {
                j["printer"] = printer < 8 ? "refuse" : "hang";
                step.did += printer < 8 ? " {the printer refuses}" : " {the printer hangs}";
            }
        }
        const Journal beforeWipe =
            kind == "wipe_cancel" ? readJournal("A", m_a->databasePath().toStdString()) : Journal{};
        if (kind == "close_refused") {
            // A sale the server refuses first (injected, so known as such), then the session closed over it.
            Json refusal = {{"method", "submit_order"}, {"nth", 1}, {"kind", "refusal"}, {"code", "VALIDATION"},
                            {"text", "Refused by the simulation"}};
            if (serverUp() && drawsWritesInDoubt(op.grammar)) {
                // A sale refused at the checkout is cancelled there, its cart kept; one the queue's send is refused
                // stays in the drawer and in the journal as refused until it is corrected: sold while the server is
                // away, left to the queue, and refused once the server is back. Then the close, which must name it.
                Json sold = Json::object();
                serverDown();
                bool up = tillOp(*m_a, {{"op", "f9"}, {"seed", op.seed ^ 0xF9}, {"tag", j["tag"]}}, sold, step.did);
                if (up && !sold.value("on_sale", false)) {
                    up = tillOp(*m_a, {{"op", "escape"}, {"seed", op.seed}, {"steps", 6}, {"tag", j["tag"]}}, sold,
                                step.did);
                }
                startServer();
                m_armedLog = serverLogSize();
                try {
                    m_server->setFault(refusal);
                } catch (const std::exception&) {
                }
                if (up) {
                    tillOp(*m_a, {{"op", "beat"}, {"seed", op.seed}, {"tag", j["tag"]}}, sold, step.did);
                }
                clearFaults();
                step.did += " refused by the queue: " + (up ? summary(sold) : std::string("(till gone)"));
                m_fired.erase("submit_order");
            } else if (serverUp()) {
                m_armedLog = serverLogSize();
                try {
                    m_server->setFault(refusal);
                } catch (const std::exception&) {
                }
                Json sold = Json::object();
                const bool sells = tillOp(*m_a, {{"op", "f9"}, {"seed", op.seed ^ 0xF9}, {"tag", j["tag"]}}, sold,
                                          step.did);
                clearFaults();
                step.did += " refused first: " + (sells ? summary(sold) : std::string("(till gone)"));
                m_fired.erase("submit_order");
                // The refusal told, the cashier back on the sale screen: then the close.
                if (sells && !sold.value("on_sale", false)) {
                    tillOp(*m_a, {{"op", "escape"}, {"seed", op.seed}, {"steps", 4}, {"tag", j["tag"]}}, sold,
                           step.did);
                }
            }
            j["op"] = "close_session";
        }
        setFaults(faults, before);
        const ServerView ahead = kind == "refund" || kind == "close_session" || kind == "close_refused" ||
                                         kind == "cash_move" || kind == "invoice"
                                     ? readServerView()
                                     : ServerView{};
        const int heldBefore = delayedInFlight();
        // The sales the server refused before a close, which its dialog must name.
        const Journal beforeClose =
            j["op"] == "close_session" ? readJournal("A", m_a->databasePath().toStdString()) : Journal{};
        Json report = Json::object();
        const bool ok = tillOp(*m_a, j, report, step.did);
        clearFaults();
        settleServer();
        if (ok && !report.empty()) {
            step.did += " -> " + summary(report);
        }
        if (m_options.verbose) {
            step.did += " calls:" + serverCalls(logBefore);
        }
        if (faults.commitKill) {
            if (ok && report.value("kill_unreached", false) == true) {
                step.did += " {the kill's commit never came}";
            } else {
                ++m_result.faults;
            }
        }
        noteTerminalPlan(faults.terminal);
        if (ok) {
            judgeRecall(report);
        }
        if (ok && kind == "reward_return") {
            judgeRewardOnReturn(report);
        }
        if (ok && report.value("refused_listed", Json()).is_number_integer() &&
            report.value("closing_session", Json()).is_number_integer()) {
            judgeCloseNamesRefused(report, beforeClose);
        }
        if (ok && kind == "wipe_cancel" && report.value("still_staged", false) == true && !m_stepViolation) {
            m_stepViolation = Violation{"a wipe cancelled is never applied", "the wipe is still staged once cancelled"};
        }
        // A till killed before the cashier cancelled (at a commit of the wipe's own work) leaves the wipe staged: the
        // start that follows applies it, as asked. Only a wipe the page cancelled is judged.
        if (ok && kind == "wipe_cancel" && report.value("did", std::string()) == "wipe_cancel") {
            // The wipe cancelled is never applied: the start that follows keeps every sale the journal held.
            m_a->kill();
            startTill(*m_a, op.seed, step.did);
            settleServer();
            const Journal after = readJournal("A", m_a->databasePath().toStdString());
            for (const JournalRow& row : beforeWipe.rows) {
                const bool kept = std::any_of(after.rows.begin(), after.rows.end(),
                                              [&row](const JournalRow& now) { return now.uuid == row.uuid; });
                if (!kept && beforeWipe.readable && after.readable && !m_stepViolation) {
                    m_stepViolation = Violation{"a wipe cancelled is never applied",
                                                row.reference + " (" + row.uuid + ") left the journal at the restart"};
                }
            }
        }
        // A call held past its time-out may act during the operation: what the server did is then not the
        // operation's alone. A write whose answer was held is judged once the server acted on it, however late.
        if (ok && drawsWritesInDoubt(op.grammar) && writeInDoubt(kind) && heldBefore == 0) {
            settleServer(true);
        }
        if (ok && heldBefore == 0 && delayedInFlight() == 0) {
            judgeBackOffice(report, ahead);
        }
        return count(step);
    }
    if (kind == "kill") {
        setFaults(faults, before);
        m_a->kill();
        ++m_result.kills;
        startTill(*m_a, op.seed, step.did);
        clearFaults();
        settleServer();
        return count(step);
    }
    if (kind == "offline") {
        if (!faults.calls.empty()) {
            // The server goes away in the middle of the till's work: the heartbeat's call, the queue's, whatever
            // comes first meets the operation's faults.
            setFaults(faults, before);
            Json report = Json::object();
            tillOp(*m_a, {{"op", "beat"}, {"seed", op.seed}, {"tag", "A" + std::to_string(op.index)}}, report,
                   step.did);
            clearFaults();
            settleServer();
        }
        serverDown();
        // Back after a few operations, unless an "online" comes first.
        m_upAfter = m_result.ops + 1 + r.pick(6);
        step.did += " server down for " + std::to_string(m_upAfter - m_result.ops) + " operations";
        return count(step);
    }
    if (kind == "online") {
        startServer();
        m_upAfter = -1;
        setFaults(faults, readServerView());
        Json report = Json::object();
        tillOp(*m_a, {{"op", "beat"}, {"seed", op.seed}, {"tag", "A" + std::to_string(op.index)}}, report, step.did);
        clearFaults();
        settleServer();
        step.did += " server up, online=" + shortJson(report.value("online", Json()));
        return count(step);
    }
    if (kind == "backup") {
        Json report = Json::object();
        setFaults(faults, before);
        if (tillOp(*m_a, {{"op", "backup"}, {"seed", op.seed}}, report, step.did) &&
            report.value("backup", Json()).is_string()) {
            m_backupsA.push_back(report["backup"]);
            step.did +=
                " " + report["backup"].get<std::string>().substr(report["backup"].get<std::string>().rfind('/') + 1);
        } else {
            step.did += " no backup " + shortJson(report.value("error", Json()));
        }
        clearFaults();
        settleServer();
        return count(step);
    }
    if (kind == "folder_copy") {
        Step done = folderCopy(op, faults);
        done.did = step.did + done.did;
        done.faults = step.faults;
        return count(done);
    }
    if (kind == "damage_unsent" || kind == "damage_held" || kind == "wipe_unsent") {
        Step done = kind == "damage_unsent" ? damageUnsent(op, faults)
                                            : (kind == "damage_held" ? damageHeld(op, faults) : wipeUnsent(op, faults));
        done.did = step.did + done.did;
        done.faults = step.faults;
        return count(done);
    }
    if (kind == "restore_own" || kind == "restore_other" || kind == "damage") {
        Step done = kind == "damage" ? damage(op, faults) : restore(op, kind == "restore_other", faults);
        done.did = step.did + done.did;
        done.faults = step.faults;
        return count(done);
    }
    if (kind == "b_sell" || kind == "b_backup") {
        if (!m_b && !serverUp()) {
            step.did += " B needs the server for its first start";
            return count(step);
        }
        TillProcess& b = tillB(step.did);
        if (m_crash) {
            return step;
        }
        // Set once B is up: its start meets none of them, and a fault that kills a till kills B.
        setFaults(faults, readServerView(), &b);
        Json report = Json::object();
        if (kind == "b_backup") {
            if (tillOp(b, {{"op", "backup"}, {"seed", op.seed}}, report, step.did) &&
                report.value("backup", Json()).is_string()) {
                m_backupsB.push_back(report["backup"]);
                step.did += " B backup";
            }
        } else {
            for (const char* part : {"add", "add", "f9", "escape"}) {
                if (!tillOp(b, {{"op", part}, {"seed", r.split()}, {"tag", "B" + std::to_string(op.index)}}, report,
                            step.did)) {
                    break;
                }
            }
            step.did += " B " + report.value("screen", std::string()) + " pending " +
                        shortJson(report.value("pending", Json()));
        }
        clearFaults();
        settleServer();
        return count(step);
    }
    step.did += " (nothing)";
    return count(step);
}

World::Step World::restore(const Op& op, bool other, const OpFaults& faults) {
    Step step;
    Random r(partSeed(op.seed, 6));
    std::optional<std::string> fresh;
    if (other && op.mix == Mix::twoTills && Random(partSeed(op.seed, 8)).chance(60) && (m_b || serverUp())) {
        // The other workstation started again and its backup taken at once: started online, its login number is
        // above every one this till was given, and it sells on under it after the backup.
        TillProcess& b = tillB(step.did);
        if (m_crash) {
            return step;
        }
        b.kill();
        startTill(b, op.seed ^ 0xB, step.did);
        Json report = Json::object();
        if (!m_crash && tillOp(b, {{"op", "backup"}, {"seed", op.seed}}, report, step.did) &&
            report.value("backup", Json()).is_string()) {
            fresh = report["backup"].get<std::string>();
            m_backupsB.push_back(*fresh);
            step.did += " B restarted, its backup taken;";
        }
        if (m_crash) {
            return step;
        }
    }
    const std::vector<std::string>& files = other ? m_backupsB : m_backupsA;
    if (files.empty()) {
        step.did += other ? " no backup of B" : " no backup";
        return step;
    }
    const std::string file = fresh ? *fresh : files[r.below(files.size())];
    Json report = Json::object();
    if (m_options.grammar >= 2 && Random(partSeed(op.seed, 11)).chance(25)) {
        // Staged, then cancelled: the restart that follows starts from the file as it was, every sale in it.
        const Journal before = readJournal("A", m_a->databasePath().toStdString());
        if (!tillOp(*m_a, {{"op", "stage_restore"}, {"seed", op.seed}, {"file", file}, {"cancel", true}}, report,
                    step.did)) {
            return step;
        }
        step.did += " " + file.substr(file.rfind('/') + 1) + " staged and cancelled " +
                    shortJson(report.value("error", Json()));
        m_a->kill();
        setFaults(faults, readServerView());
        startTill(*m_a, op.seed, step.did);
        clearFaults();
        settleServer();
        const Journal after = readJournal("A", m_a->databasePath().toStdString());
        for (const JournalRow& row : before.rows) {
            const bool kept = std::any_of(after.rows.begin(), after.rows.end(),
                                          [&row](const JournalRow& now) { return now.uuid == row.uuid; });
            if (!kept && before.readable && after.readable && !m_stepViolation) {
                m_stepViolation = Violation{"a restore cancelled is never applied",
                                            row.reference + " (" + row.uuid + ") left the journal at the restart"};
            }
        }
        return step;
    }
    if (!tillOp(*m_a, {{"op", "stage_restore"}, {"seed", op.seed}, {"file", file}}, report, step.did)) {
        return step;
    }
    step.did += " " + file.substr(file.rfind('/') + 1) + " staged=" + shortJson(report.value("staged", Json())) + " " +
                shortJson(report.value("error", Json()));
    if (report.value("staged", false) == true) {
        // "Restaurer et redémarrer": the program ends and starts again, which applies the staged file, meeting the
        // server as it is (a restart while the server is away numbers its sales with the restored login number).
        // Set once the old program is gone: a fault that kills the till finds no program to kill and is not set.
        m_a->kill();
        setFaults(faults, readServerView());
        startTill(*m_a, op.seed, step.did);
        clearFaults();
        settleServer();
        step.did += " notice=" + shortJson(m_lastReport.value("notice", Json()));
    }
    return step;
}

// The till's support folder copied while it is stopped, as a shop moving it to a new machine keeps the old one
// going: the copy is started on a second machine, beside B (or as B when the day has none), signs in and sells. It
// must take an identity and a login number of its own, and never sell under the original's references.
World::Step World::folderCopy(const Op& op, const OpFaults& faults) {
    Step step;
    // The till is stopped at the end of a sale, the screen empty, as a shop stops it to move it: a cart in progress
    // would be on both machines, and sold on each.
    Json ended = Json::object();
    if (!tillOp(*m_a, {{"op", "escape"}, {"seed", op.seed}, {"tag", "A" + std::to_string(op.index)}}, ended,
                step.did)) {
        return step;
    }
    const std::string originalLogin = shortJson(m_lastReport.value("login", Json()));
    m_a->kill();
    const QString name = m_b ? QStringLiteral("C") : QStringLiteral("B");
    std::unique_ptr<TillProcess>& slot = m_b ? m_c : m_b;
    if (slot) {
        // A copy made earlier in the day is put away: this one replaces it.
        slot->kill();
        slot.reset();
    }
    auto copy = std::make_unique<TillProcess>(m_options.executable, m_root.path(), name, 2, QStringLiteral("0000"),
                                              m_options.timeoutScale);
    copy->setMachine(QStringLiteral("second-machine-") + name);
    QDir(copy->supportPath()).removeRecursively();
    const QString from = m_a->supportPath();
    QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int copied = 0;
    while (files.hasNext()) {
        const QString file = files.next();
        const QString to = copy->supportPath() + file.mid(from.size());
        QDir().mkpath(QFileInfo(to).path());
        copied += QFile::copy(file, to) ? 1 : 0;
    }
    step.did += " " + std::to_string(copied) + " files of A copied as " + name.toStdString() + ";";
    std::set<std::string>& brought = m_copiedRows[name.toStdString()];
    brought.clear();
    for (const JournalRow& row : readJournal(name.toStdString(), copy->databasePath().toStdString()).rows) {
        brought.insert(row.uuid);
    }
    startTill(*m_a, op.seed, step.did);
    if (m_crash) {
        return step;
    }
    setFaults(faults, readServerView(), copy.get());
    TillProcess& started = *copy;
    slot = std::move(copy);
    startTill(started, op.seed ^ 0xC09, step.did);
    Json report = Json::object();
    Random r(partSeed(op.seed, 15));
    const std::string tag = name.toStdString() + std::to_string(op.index);
    for (const char* part : {"add", "add", "f9", "escape"}) {
        if (m_crash || !tillOp(started, {{"op", part}, {"seed", r.split()}, {"tag", tag}}, report, step.did)) {
            break;
        }
    }
    clearFaults();
    settleServer();
    const std::string copyLogin = shortJson(report.value("login", Json()));
    step.did += " " + name.toStdString() + " login " + copyLogin + " (A's was " + originalLogin + ") on " +
                report.value("screen", std::string()) + " pending " + shortJson(report.value("pending", Json()));
    if (!m_crash && copyLogin != "null" && copyLogin == originalLogin && !m_stepViolation) {
        m_stepViolation = Violation{"a copied folder takes an identity and a login number of its own",
                                    "the copy " + name.toStdString() + " signed in with login number " + copyLogin +
                                        ", the original's"};
    }
    return step;
}

// A session closed over sales the server refused: they are in the drawer and in none of the server's figures, so the
// closing dialog names every one the journal held refused in that session from before the close to after it (one the
// queue settled meanwhile is no longer refused).
void World::judgeCloseNamesRefused(const Json& report, const Journal& before) {
    if (m_stepViolation || !before.readable) {
        return;
    }
    const Journal after = readJournal("A", m_a->databasePath().toStdString());
    if (!after.readable) {
        return;
    }
    const int64_t session = report["closing_session"].get<int64_t>();
    const int listed = report["refused_listed"].get<int>();
    int refused = 0;
    std::string names;
    for (const JournalRow& row : before.rows) {
        if (row.status != "conflict" || row.sessionId != session) {
            continue;
        }
        const bool still = std::any_of(after.rows.begin(), after.rows.end(), [&row](const JournalRow& now) {
            return now.uuid == row.uuid && now.status == "conflict";
        });
        if (still) {
            ++refused;
            names += " " + row.reference;
        }
    }
    if (listed < refused) {
        m_stepViolation =
            Violation{"every outcome shown is the journal's and the server's",
                      "the close of session " + std::to_string(session) + " named " + std::to_string(listed) +
                          " refused sales; the journal holds " + std::to_string(refused) + " refused in it:" + names};
    }
}

void World::judgeRewardOnReturn(const Json& report) {
    if (m_stepViolation || report.value("did", std::string()) != "reward_return" ||
        report.value("returns", false) != true || report.value("picked", false) != true) {
        return;
    }
    const double before = report.value("total_before", 0.0);
    const double after = report.value("total_after", 0.0);
    const std::string told = report.value("told", std::string());
    if (told != "refused" || std::fabs(before - after) > 0.005 || report.value("reward_lines", 0) != 0) {
        m_stepViolation = Violation{"a reward on a sale that returns goods is refused and changes nothing",
                                    "told " + told + "; the total went from " + std::to_string(before) + " to " +
                                        std::to_string(after) + " with " +
                                        std::to_string(report.value("reward_lines", 0)) + " reward(s) asked"};
    }
}

World::Step World::damage(const Op& op, const OpFaults& faults) {
    Step step;
    Random r(partSeed(op.seed, 7));
    if (m_backupsA.empty() && r.chance(75)) {
        // Most shops have last night's backup when a disk fails.
        Json report = Json::object();
        if (tillOp(*m_a, {{"op", "backup"}, {"seed", op.seed}}, report, step.did) &&
            report.value("backup", Json()).is_string()) {
            m_backupsA.push_back(report["backup"]);
            step.did += " (backup first)";
        }
    }
    static const std::vector<std::string> tables = {"orders",   "orders", "orders",   "kv",       "sequences",
                                                    "products", "stock",  "partners", "templates"};
    const std::string table = r.of(tables);
    m_a->kill();
    const QString path = m_a->databasePath();
    const std::optional<Pages> pages = tablePages(path, table);
    if (!pages || pages->root <= 0) {
        step.did = " " + table + " has no page";
        startTill(*m_a, op.seed, step.did);
        return step;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        step.did = " cannot open the database";
        startTill(*m_a, op.seed, step.did);
        return step;
    }
    int64_t page = pages->root;
    file.seek((page - 1) * pages->size);
    QByteArray bytes = file.read(pages->size);
    const auto byte = [&bytes](int at) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(at))); };
    std::string where = "root";
    if (bytes.size() == pages->size && byte(0) == 5 && r.chance(60)) {
        // A child of an interior root, halfway along it: the first rows still read.
        const int cells = static_cast<int>(byte(3) << 8 | byte(4));
        const int half = cells / 2;
        const auto pageAt = [&byte](int at) {
            return static_cast<int64_t>(byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3));
        };
        page = half == 0 ? pageAt(8) : pageAt(static_cast<int>(byte(12 + 2 * half) << 8 | byte(12 + 2 * half + 1)));
        file.seek((page - 1) * pages->size);
        bytes = file.read(pages->size);
        where = "middle page " + std::to_string(page);
    }
    if (table == "orders" && bytes.size() == pages->size && (byte(0) == 13)) {
        // A leaf of the journal: the rows on it are lost with it, unless the server has them already.
        static const QRegularExpression uuidPattern(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
        const QString latin = QString::fromLatin1(bytes);
        const ServerView server = readServerView();
        for (auto it = uuidPattern.globalMatch(latin); it.hasNext();) {
            const std::string uuid = it.next().captured().toStdString();
            if (m_ledger.sales.count(uuid) && !server.byUuid(uuid)) {
                m_destroyed.insert(uuid);
                m_ledger.sales[uuid].destroyed = true;
            }
        }
    }
    if (table == "kv") {
        // The receipts owed are marks among the values: those of the sales so far may go with the page.
        for (auto& [uuid, sale] : m_ledger.sales) {
            sale.receiptMarkLost = true;
        }
    }
    file.seek((page - 1) * pages->size);
    file.write(QByteArray(static_cast<qsizetype>(pages->size), char(0xA5)));
    file.close();
    step.did = " " + table + " " + where + " damaged";
    setFaults(faults, readServerView());
    startTill(*m_a, op.seed, step.did);
    clearFaults();
    settleServer();
    return step;
}

// A held sale the cashier recalls comes back with the card payment it was set aside with, while the terminal may
// still take it or has taken it: recalled without it, the sale is paid a second time and the payment pays nothing.
void World::judgeRecall(const Json& report) {
    const Json& lost = report.value("recalled_without_card", Json::array());
    if (m_stepViolation || !lost.is_array() || lost.empty()) {
        return;
    }
    const ServerView server = readServerView();
    for (const Json& ref : lost) {
        const std::string reference = ref.is_string() ? ref.get<std::string>() : std::string();
        for (const auto& [key, status] : server.terminalStatus) {
            const bool named = !reference.empty() && key.size() > reference.size() &&
                               key.compare(key.size() - reference.size(), reference.size(), reference) == 0 &&
                               key[key.size() - reference.size() - 1] == '|';
            if (named && (status == "approved" || status == "pending")) {
                m_stepViolation = Violation{"a held sale comes back with the card payment it was set aside with",
                                            "the held sale was recalled without " + key + ", which the terminal left " +
                                                status};
                return;
            }
        }
    }
}

namespace {

// The rows of a journal that the server has not got yet.
std::vector<JournalRow> unsentRows(const Journal& journal, const ServerView& server) {
    std::vector<JournalRow> rows;
    for (const JournalRow& row : journal.rows) {
        if ((row.status == "pending" || row.status == "conflict") && !(server.up && server.byUuid(row.uuid))) {
            rows.push_back(row);
        }
    }
    return rows;
}

// The leaf page of a closed database's table that holds this text, the write-ahead log emptied into the file first;
// none when no leaf holds it.
std::optional<int64_t> leafHolding(const QString& path, const std::string& table, const std::string& needle) {
    const std::optional<Pages> pages = tablePages(path, table);
    QFile file(path);
    if (!pages || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray wanted = QByteArray::fromStdString(needle);
    for (int64_t page = 2; file.seek((page - 1) * pages->size); ++page) {
        const QByteArray bytes = file.read(pages->size);
        if (bytes.size() != pages->size) {
            break;
        }
        if (static_cast<uint8_t>(bytes.at(0)) == 13 && bytes.contains(wanted)) {
            return page;
        }
    }
    return std::nullopt;
}

}  // namespace

// A sale the server has not got yet, and the journal's leaf that holds it damaged while the till is stopped: mostly
// its page header only (the cell pointers with it), every row still whole on the page, which the till reads back and
// sends; otherwise the whole page, whose rows are lost as a damage's are. The server is away for the sale when the
// journal holds none unsent, and back for the restart.
World::Step World::damageUnsent(const Op& op, const OpFaults& faults) {
    Step step;
    Random r(partSeed(op.seed, 17));
    const bool wasDown = !serverUp();
    std::vector<JournalRow> unsent =
        unsentRows(readJournal("A", m_a->databasePath().toStdString()), readServerView());
    if (unsent.empty()) {
        serverDown();
        Json report = Json::object();
        for (const char* part : {"escape", "f9"}) {
            if (!tillOp(*m_a, {{"op", part}, {"seed", r.split()}, {"tag", "A" + std::to_string(op.index)}}, report,
                        step.did)) {
                return step;
            }
        }
        step.did += " sold offline: " + summary(report) + ";";
        unsent = unsentRows(readJournal("A", m_a->databasePath().toStdString()), ServerView{});
    }
    if (unsent.empty()) {
        step.did += " no unsent sale";
        if (!wasDown) {
            startServer();
            m_upAfter = -1;
        }
        return step;
    }
    const JournalRow& aimed = unsent[r.below(unsent.size())];
    // The sale made for it counts among the day's sales before its page is touched.
    m_ledger.record(readJournal("A", m_a->databasePath().toStdString()));
    m_a->kill();
    const QString path = m_a->databasePath();
    const std::optional<int64_t> page = leafHolding(path, "orders", aimed.uuid);
    QFile file(path);
    if (page && file.open(QIODevice::ReadWrite)) {
        const std::optional<Pages> pages = tablePages(path, "orders");
        file.seek((*page - 1) * pages->size);
        QByteArray bytes = file.read(pages->size);
        const bool headerOnly = r.chance(70);
        if (headerOnly) {
            // The page header and its cell pointers: the cells themselves, the rows, stay whole.
            const int cells = static_cast<uint8_t>(bytes.at(3)) << 8 | static_cast<uint8_t>(bytes.at(4));
            const int garbled = std::min<int>(static_cast<int>(pages->size), 8 + 2 * cells);
            for (int i = 0; i < garbled; ++i) {
                bytes[i] = char(0xA5);
            }
        } else {
            static const QRegularExpression uuidPattern(
                QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
            for (auto it = uuidPattern.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
                const std::string uuid = it.next().captured().toStdString();
                if (m_ledger.sales.count(uuid)) {
                    m_destroyed.insert(uuid);
                    m_ledger.sales[uuid].destroyed = true;
                }
            }
            bytes.fill(char(0xA5));
        }
        file.seek((*page - 1) * pages->size);
        file.write(bytes);
        file.close();
        step.did += " journal leaf " + std::to_string(*page) + " of " + aimed.reference +
                    (headerOnly ? ": its header damaged" : ": damaged whole");
    } else {
        step.did += " no leaf holds " + aimed.reference;
    }
    if (!wasDown) {
        startServer();
        m_upAfter = -1;
    }
    setFaults(faults, readServerView());
    startTill(*m_a, op.seed, step.did);
    clearFaults();
    settleServer();
    return step;
}

// A card sale held once the cashier gave up on the silent terminal, the terminal approving it meanwhile, then the
// page of saved values that holds it damaged while the till is stopped: the approved payment is the customer's money,
// which the till finds again with the server.
World::Step World::damageHeld(const Op& op, const OpFaults& faults) {
    Step step;
    Json report = Json::object();
    if (serverUp()) {
        try {
            m_server->setTerminalOutcome("", "pending");
        } catch (const std::exception&) {
        }
    }
    if (!tillOp(*m_a, {{"op", "card_hold"}, {"seed", op.seed}, {"tag", "A" + std::to_string(op.index)}}, report,
                step.did)) {
        return step;
    }
    step.did += " -> " + summary(report);
    noteTerminalPlan("late");
    approveLateCardPayments();
    // The held list holds the payment's reference, or the saved cart once the approved sale came back on screen;
    // a value too long for its leaf is known there by its key.
    std::vector<std::string> needles;
    for (const Json& ref : report.value("card_refs", Json::array())) {
        if (ref.is_string() && !ref.get<std::string>().empty()) {
            needles.push_back(ref.get<std::string>());
        }
    }
    needles.push_back("held.");
    needles.push_back("cart.current.");
    m_a->kill();
    const QString path = m_a->databasePath();
    std::optional<int64_t> page;
    for (size_t i = 0; i < needles.size() && !page; ++i) {
        page = leafHolding(path, "kv", needles[i]);
    }
    QFile file(path);
    const std::optional<Pages> pages = tablePages(path, "kv");
    if (page && pages && file.open(QIODevice::ReadWrite)) {
        file.seek((*page - 1) * pages->size);
        file.write(QByteArray(static_cast<qsizetype>(pages->size), char(0xA5)));
        file.close();
        for (auto& [uuid, sale] : m_ledger.sales) {
            sale.receiptMarkLost = true;
        }
        step.did += " saved values' leaf " + std::to_string(*page) + " damaged";
    } else {
        step.did += " no leaf of saved values found";
    }
    setFaults(faults, readServerView());
    startTill(*m_a, op.seed, step.did);
    clearFaults();
    settleServer();
    return step;
}

// The wipe asked from the database page while a sale waits to be sent, the server away: the page must send it first,
// refuse, or carry it, and never drop it. A wipe staged over no unsent sale is cancelled there (a till wiped mid-day
// ends its day); otherwise the restart that follows applies whatever the page staged, and every sale the journal
// waited to send is still in it or on the server once the server is back.
World::Step World::wipeUnsent(const Op& op, const OpFaults& faults) {
    Step step;
    Random r(partSeed(op.seed, 18));
    if (serverUp()) {
        serverDown();
        Json report = Json::object();
        for (const char* part : {"escape", "f9"}) {
            if (!tillOp(*m_a, {{"op", part}, {"seed", r.split()}, {"tag", "A" + std::to_string(op.index)}}, report,
                        step.did)) {
                return step;
            }
        }
        step.did += " sold offline: " + summary(report) + ";";
    }
    const Journal before = readJournal("A", m_a->databasePath().toStdString());
    const std::vector<JournalRow> unsent = unsentRows(before, ServerView{});
    Json report = Json::object();
    if (!tillOp(*m_a, {{"op", "wipe"}, {"seed", op.seed}, {"cancel", unsent.empty()}}, report, step.did)) {
        return step;
    }
    step.did += " " + std::to_string(unsent.size()) + " unsent; wipe " + shortJson(report.value("did", Json())) +
                " staged=" + shortJson(report.value("staged", Json())) +
                " unsent=" + shortJson(report.value("unsent", Json()));
    m_a->kill();
    startServer();
    m_upAfter = -1;
    setFaults(faults, readServerView());
    startTill(*m_a, op.seed, step.did);
    clearFaults();
    settleServer();
    const Journal after = readJournal("A", m_a->databasePath().toStdString());
    const ServerView server = readServerView();
    for (const JournalRow& row : unsent) {
        const bool kept = std::any_of(after.rows.begin(), after.rows.end(),
                                      [&row](const JournalRow& now) { return now.uuid == row.uuid; });
        if (!kept && before.readable && !server.byUuid(row.uuid) && !m_stepViolation) {
            m_stepViolation = Violation{"a wipe never drops a sale the server has not got",
                                        row.reference + " (" + row.uuid + ", " + row.status +
                                            ") left the journal at the restart; the server never got it"};
        }
    }
    return step;
}

// ---- the invariants

// A refund or a close is told as the server holds it: done when it is done, failed only when it is not; "maybe
// done" (an answer that could not be read) is true either way until the till settles it.
void World::judgeBackOffice(const Json& report, const ServerView& before) {
    if (!before.up || m_stepViolation || !report.is_object()) {
        return;
    }
    const ServerView after = readServerView();
    if (!after.up) {
        return;
    }
    const auto refunds = [](const ServerView& view) {
        int count = 0;
        for (const ServerOrder& order : view.orders) {
            count += order.refund ? 1 : 0;
        }
        return count;
    };
    if (report.value("did", std::string()) == "refund" && report.contains("shown")) {
        const std::string shown = report["shown"].is_string() ? report["shown"].get<std::string>() : "";
        const bool made = refunds(after) > refunds(before);
        if (shown == "done" && !made) {
            m_stepViolation = Violation{"every outcome shown is the journal's and the server's",
                                        "the refund was told done; the server made none"};
        } else if (made && shown != "done" && shown != "maybe") {
            m_stepViolation = Violation{"every outcome shown is the journal's and the server's",
                                        "the server made the refund; the till said " + shown};
        }
    }
    if (report.value("did", std::string()) == "cash_move" && report.contains("told")) {
        // A cash move told done is in the drawer's count on the server; one told failed is not; one told "maybe"
        // is either until the till settles it. A move shown in doubt and found on the server ("earlier") may be this
        // operation's or one an earlier operation left in doubt.
        const std::string told = report["told"].is_string() ? report["told"].get<std::string>() : "";
        const bool made = after.cashMoves > before.cashMoves;
        if (told == "done" && !made) {
            m_stepViolation = Violation{"the drawer holds what the server counts",
                                        "the cash move was told recorded; the server has none"};
        } else if (made && told != "done" && told != "maybe" && told != "earlier") {
            m_stepViolation = Violation{"the drawer holds what the server counts",
                                        "the server recorded the cash move; the till said " + told};
        }
    }
    if (report.value("did", std::string()) == "reset_draft" && report.contains("shown")) {
        const auto drafts = [](const ServerView& view) {
            int count = 0;
            for (const ServerOrder& order : view.orders) {
                count += order.state == "draft" ? 1 : 0;
            }
            return count;
        };
        const std::string shown = report["shown"].is_string() ? report["shown"].get<std::string>() : "";
        const bool made = drafts(after) > drafts(before);
        if (shown == "done" && !made) {
            m_stepViolation = Violation{"every outcome shown is the journal's and the server's",
                                        "the sale was told reset to draft; the server reset none"};
        } else if (made && shown != "done" && shown != "maybe") {
            m_stepViolation = Violation{"every outcome shown is the journal's and the server's",
                                        "the server reset the sale to draft; the till said " + shown};
        }
    }
    if (report.value("did", std::string()) == "invoice" && report.contains("shown")) {
        const auto invoiced = [](const ServerView& view) {
            int count = 0;
            for (const ServerOrder& order : view.orders) {
                count += order.state == "invoiced" ? 1 : 0;
            }
            return count;
        };
        const std::string shown = report["shown"].is_string() ? report["shown"].get<std::string>() : "";
        const bool made = invoiced(after) > invoiced(before);
        if (shown == "done" && !made) {
            m_stepViolation = Violation{"every outcome shown is the journal's and the server's",
                                        "the invoice was told made; the server made none"};
        } else if (made && shown != "done" && shown != "maybe") {
            m_stepViolation = Violation{"every outcome shown is the journal's and the server's",
                                        "the server invoiced the sale; the till said " + shown};
        }
    }
    if (report.value("did", std::string()) == "close_session" && report.value("session", Json()).is_number_integer()) {
        const int64_t session = report["session"].get<int64_t>();
        const auto state = after.sessionState.find(session);
        if (state != after.sessionState.end() && state->second == "closed" && report.value("session_open", false) &&
            report.value("told", std::string()) != "maybe" && report.value("phase", std::string()) == "AppPhase.pos") {
            m_stepViolation =
                Violation{"every outcome shown is the journal's and the server's",
                          "the server closed session " + std::to_string(session) + "; the till still sells in it"};
        }
    }
}

std::optional<Violation> World::check(const std::string& opKind, int step, bool faults, bool endOfDay) {
    StepView view;
    view.op = opKind;
    view.step = step;
    view.reportA = m_lastReport;
    view.faultsActive = faults;
    view.journals["A"] = readJournal("A", m_a->databasePath().toStdString());
    if (m_b) {
        view.journals["B"] = readJournal("B", m_b->databasePath().toStdString());
    }
    if (m_c) {
        view.journals["C"] = readJournal("C", m_c->databasePath().toStdString());
    }
    for (const auto& [till, brought] : m_copiedRows) {
        // A's sales in a copy of its folder are A's: A corrects them, sends them, and counts their cash.
        const auto journal = view.journals.find(till);
        if (journal != view.journals.end()) {
            std::vector<JournalRow>& rows = journal->second.rows;
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [&brought](const JournalRow& row) { return brought.count(row.uuid) > 0; }),
                       rows.end());
        }
    }
    view.server = readServerView();
    for (const auto& [till, journal] : view.journals) {
        m_ledger.record(journal);
    }
    for (const std::string& uuid : m_destroyed) {
        if (m_ledger.sales.count(uuid)) {
            m_ledger.sales[uuid].destroyed = true;
        }
    }
    view.ledger = &m_ledger;
    view.refusedUuids = &m_refusedUuids;
    view.delayedInFlight = delayedInFlight();
    m_result.sales = static_cast<int>(m_ledger.sales.size());
    std::vector<std::string> printed;
    std::set<std::string> told;
    if (endOfDay) {
        view.endOfDay = true;
        for (const TillProcess* till : {m_a.get(), m_b.get(), m_c.get()}) {
            if (till) {
                for (std::string& job : readSpool(spoolPath(till->documentsPath()).toStdString())) {
                    printed.push_back(std::move(job));
                }
            }
        }
        view.printed = &printed;
        for (const TillProcess* till : {m_a.get(), m_b.get(), m_c.get()}) {
            if (till) {
                for (const std::string& uuid : receiptsToldInLogs(till->supportPath().toStdString())) {
                    told.insert(uuid);
                }
            }
        }
        view.receiptsTold = &told;
        for (const auto& [till, journal] : view.journals) {
            int64_t pending = 0;
            for (const JournalRow& row : journal.rows) {
                pending += row.status == "pending" ? 1 : 0;
            }
            view.pendingByTill[till] = pending;
        }
        std::vector<Violation> found = checkStep(view);
        for (Violation& v : checkEndOfDay(view)) {
            found.push_back(std::move(v));
        }
        return firstHeeded(withoutLag(std::move(found)));
    }
    return firstHeeded(withoutLag(checkStep(view)));
}

// The journal is read after the till reported its screen, and the till goes on meanwhile: its queue may confirm a
// sale between the two, and the receipt screen follows the journal a turn of the event loop later. A receipt shown
// waiting over a journal that says the sale is settled is judged again the other way round: the journal read first,
// then the screen once the till has had its turn.
std::vector<Violation> World::withoutLag(std::vector<Violation> found) {
    const auto lag = std::find_if(found.begin(), found.end(), [](const Violation& v) {
        return v.what.rfind("the receipt says SaleState.unconfirmed", 0) == 0 ||
               v.what.rfind("the receipt says SaleState.pendingOffline", 0) == 0;
    });
    if (lag == found.end() || !m_a || !m_lastReport.contains("receipt")) {
        return found;
    }
    const std::string uuid = m_lastReport["receipt"].value("uuid", std::string());
    const Journal before = readJournal("A", m_a->databasePath().toStdString());
    std::string did;
    Json report = Json::object();
    if (!tillOp(*m_a, {{"op", "wait"}, {"ms", 300}, {"seed", m_options.seed}, {"tag", "Alook"}}, report, did)) {
        return found;
    }
    const std::string shown = report.contains("receipt") && report["receipt"].value("uuid", std::string()) == uuid
                                  ? report["receipt"].value("state", std::string())
                                  : std::string();
    bool settled = false;
    for (const JournalRow& row : before.rows) {
        settled = settled || (row.uuid == uuid && (row.status == "synced" || row.status == "cancelled"));
    }
    if (settled && (shown == "SaleState.unconfirmed" || shown == "SaleState.pendingOffline")) {
        lag->what += " (still so once the till had its turn)";
        return found;
    }
    found.erase(lag);
    return found;
}

std::optional<Violation> World::firstHeeded(const std::vector<Violation>& found) const {
    for (const Violation& v : found) {
        const std::string line = v.invariant + ": " + v.what;
        bool ignored = false;
        for (const std::string& text : m_options.ignore) {
            ignored = ignored || (!text.empty() && line.find(text) != std::string::npos);
        }
        if (!ignored) {
            return v;
        }
    }
    return std::nullopt;
}

bool World::drain(std::string& did) {
    clearFaults();
    startServer();
    // The calls held past their time-out land first: the server has acted on all of them when the day ends.
    settleServer(true);
    approveLateCardPayments();
    for (TillProcess* till : {m_a.get(), m_b.get(), m_c.get()}) {
        if (!till) {
            continue;
        }
        Json report = Json::object();
        const auto rounds = [&]() {
            for (int round = 0; round < 12; ++round) {
                const Json op = {{"op", round % 3 == 0 ? "escape" : "beat"},
                                 {"seed", m_options.seed + round},
                                 {"tag", till->name().toStdString() + "end"}};
                if (!tillOp(*till, op, report, did)) {
                    return false;
                }
                if (round % 3 == 0 && till == m_a.get() && report.value("escaped", true) == false) {
                    did += " not escaped: " + shortJson(report.value("trail", Json()), 300);
                }
                if (report.value("pending", 1) == 0 && report.value("on_sale", false) == true && round >= 1) {
                    break;
                }
                if (!tillOp(*till, {{"op", "wait"}, {"ms", 1500}, {"seed", 0}}, report, did)) {
                    return false;
                }
            }
            return true;
        };
        if (!rounds()) {
            return false;
        }
        // A sale set aside with its card payment comes back on screen by itself once the terminal is asked; one the
        // cashier held with it stays held. The money is that sale's, not lost: the cashier ends the day by
        // recalling and paying it, and only then is every approved card payment judged.
        if (till == m_a.get() && report.value("held_cards", 0) > 0) {
            did += " held card sales left: " + std::to_string(report.value("held_cards", 0));
            if (!tillOp(*till, {{"op", "finish_held"}, {"seed", m_options.seed}, {"tag", "Aend"}}, report, did)) {
                return false;
            }
            did += " " + shortJson(report.value("trail", Json()), 300);
            judgeRecall(report);
            if (!rounds()) {
                return false;
            }
        }
        did += " " + till->name().toStdString() + " pending " + shortJson(report.value("pending", Json())) + " on " +
               report.value("screen", std::string());
    }
    return true;
}

// ---- the day

DayResult World::run() {
    QElapsedTimer watch;
    watch.start();
    const std::vector<Op> ops = selectOps(
        drawDay(m_options.seed, m_options.count, m_options.mix, m_options.grammar), m_options.indexes);
    const auto trace = [this](const std::string& line) {
        m_result.trace.push_back(line);
        if (m_options.log) {
            m_options.log(line);
        }
    };
    try {
        startServer();
    } catch (const std::exception& error) {
        m_result.harness = std::string("the fake server did not start: ") + error.what();
        return m_result;
    }
    m_a = std::make_unique<TillProcess>(m_options.executable, m_root.path(), QStringLiteral("A"), 1,
                                        QStringLiteral("1234"), m_options.timeoutScale);
    std::string did;
    if (!startTill(*m_a, m_options.seed, did)) {
        m_result.violation = m_crash;
        m_result.harness = m_harness;
        trace("start:" + did);
        return m_result;
    }
    trace("start:" + did);
    for (const Op& op : ops) {
        const Step step = runOp(op);
        ++m_result.ops;
        trace("#" + std::to_string(op.index) + " " + op.kind + step.did);
        if (!m_harness.empty()) {
            m_result.harness = m_harness;
            break;
        }
        std::optional<Violation> broken = m_crash;
        if (!broken && m_stepViolation) {
            broken = firstHeeded({*m_stepViolation});
        }
        if (!broken) {
            broken = check(op.kind, op.index, step.faults, false);
        }
        if (broken) {
            m_result.violation = broken;
            m_result.failedStep = op.index;
            m_result.failedOp = op.kind;
            break;
        }
    }
    if (!m_result.violation && m_result.harness.empty()) {
        std::string end;
        const bool drained = drain(end);
        trace("end of day:" + end);
        std::optional<Violation> broken = m_crash;
        if (!broken && m_stepViolation) {
            broken = firstHeeded({*m_stepViolation});
        }
        if (!broken && drained) {
            broken = check("end", -1, false, true);
        }
        if (broken) {
            m_result.violation = broken;
        }
    }
    m_result.seconds = static_cast<double>(watch.elapsed()) / 1000.0;
    if (m_a) {
        m_a->kill();
    }
    if (m_b) {
        m_b->kill();
    }
    if (m_c) {
        m_c->kill();
    }
    // The day's server gives its port back at once: the shrinking that follows runs days of its own on the same port
    // while this world is still in scope.
    if (m_server) {
        m_server->kill();
        m_server.reset();
    }
    return m_result;
}

std::vector<int> shrinkIndexes(std::vector<int> current,
                               const std::function<bool(const std::vector<int>&)>& stillFails) {
    size_t chunks = 2;
    while (current.size() >= 2) {
        const size_t size = (current.size() + chunks - 1) / chunks;
        bool reduced = false;
        for (size_t start = 0; start < current.size(); start += size) {
            std::vector<int> complement;
            for (size_t i = 0; i < current.size(); ++i) {
                if (i < start || i >= start + size) {
                    complement.push_back(current[i]);
                }
            }
            if (!complement.empty() && stillFails(complement)) {
                current = complement;
                chunks = std::max<size_t>(chunks - 1, 2);
                reduced = true;
                break;
            }
        }
        if (!reduced) {
            if (chunks >= current.size()) {
                break;
            }
            chunks = std::min(current.size(), chunks * 2);
        }
    }
    return current;
}

std::string failureShape(const std::string& what) {
    // Its words without the figures, references and identifiers a replay gives anew.
    static const QRegularExpression figures(QStringLiteral("[0-9a-f]{8}-[0-9a-f-]{27}|[A-Za-z]*[0-9][0-9A-Za-z.,/-]*"));
    return QString::fromStdString(what).replace(figures, QStringLiteral("#")).toStdString();
}

std::vector<int> shrink(const DayOptions& options, const std::vector<int>& failing, const Violation& violation,
                        const std::string& failedOp, const std::function<void(const std::string&)>& progress) {
    QElapsedTimer watch;
    watch.start();
    const std::string shape = failureShape(violation.what);
    return shrinkIndexes(failing, [&](const std::vector<int>& candidate) {
        // Out of time: what was found so far is the answer.
        if (watch.elapsed() > static_cast<qint64>(options.shrinkMinutes) * 60000) {
            return false;
        }
        DayOptions attempt = options;
        attempt.indexes = candidate;
        attempt.log = nullptr;
        World world(attempt);
        const DayResult result = world.run();
        // The same failure: the same invariant, broken in the same words by the same kind of operation, not
        // another one the shorter day drifted to.
        const bool fails = result.violation && result.violation->invariant == violation.invariant &&
                           failureShape(result.violation->what) == shape && result.failedOp == failedOp;
        if (progress) {
            progress("  shrinking: " + std::to_string(candidate.size()) + " operations " +
                     (fails ? "still fail" : "pass"));
        }
        return fails;
    });
}

std::string replayCommand(uint64_t seed, int count, const std::optional<std::vector<int>>& indexes, Mix mix,
                          int grammar) {
    std::string command = "build/bin/simulation_tests --seed " + std::to_string(seed);
    if (mix != Mix::usual) {
        command += std::string(" --mix ") + mixName(mix);
    }
    if (grammar != kGrammar) {
        command += " --grammar " + std::to_string(grammar);
    }
    if (count != 40) {
        command += " --count " + std::to_string(count);
    }
    if (indexes) {
        command += " --ops " + formatIndexes(*indexes);
    }
    return command;
}

}  // namespace corvel::sim
