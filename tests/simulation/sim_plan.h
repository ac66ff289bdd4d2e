#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace corvel::sim {

// One operation of a simulated day: what a cashier or the shop does, with a seed of its own for everything it
// draws (its parameters, the faults of the calls it makes, the moment a kill lands). Drawn from the day's seed up
// front, so that any subsequence of a day's operations means the same operations.
// What a day leans on. Most days are the shop's usual mix; some lean on the second workstation: its sales and
// backups, its backup restored here (often taken just after it started again), and the sign-in of the restart that
// follows losing its answer. Two tills numbering with one login number needs that narrow path (the other's login
// number above this one's, no new one at the restart, then sales on both), which the usual mix walks less than once
// in a thousand days.
enum class Mix { usual, twoTills };
const char* mixName(Mix mix);  // "usual", "two-tills"
std::optional<Mix> parseMix(const std::string& name);

// How a day draws its operations and faults. 1: as the named days were found (faults only on the calls an operation
// was known to make, an answer held a moment past its time-out, none of the shop's later operations); 2: every
// operation's calls may meet a fault, answers are held from just past the time-out to minutes later, and the
// shop's other work (change given, cash moves, invoices, the settings left, a session closed over refused sales)
// takes some of the day; 3: as 2, and some operations (one in twelve, a draw of their own) become the newest
// kinds (a reward picked on a sale that returns goods, the wipe staged and cancelled, the till's folder copied to a
// second machine), and the receipt printer now and then refuses or hangs for an operation. The fourth, fifth and
// sixth were made side by side, each adding its own draws to the third's: 4, some operations (one in twenty, a draw of
// their own) become the writes a lost answer leaves in doubt (a cash move, a customer created, a return), whose call
// mostly loses its answer once the server acted (cut, held past the time-out for a moment or for minutes, answered
// unreadably, the server ending), the cashier then confirming again once or twice as the dialog offers; 5, an
// operation that meets an unconfirmed receipt screen often sends the sale again into an answer held past its
// time-out (the server recording it later) and checks with the server at once, and an invoice operation often resets
// or resumes its order and then resumes it again, each a draw of its own; 6, some operations (one in fourteen, a
// draw of their own) become the paths where the till holds something a fault could take: a card sale held once the
// cashier gave up on a silent terminal, a journal leaf holding an unsent sale damaged (mostly its page header only,
// its rows whole), the saved values damaged while a card sale is held, and the wipe asked over an unsent sale; status
// answers may name this sale's reference without its uuid, or say "absent" while naming another order, and a copied
// folder's first sign-in often loses its answer; 7 draws all of them. A day found under one grammar replays under
// it. The kinds and seeds of a day's operations are the same in all: each later grammar turns some of them into newer
// kinds.
constexpr int kGrammar = 7;
constexpr bool drawsWritesInDoubt(int grammar) {
    return grammar == 4 || grammar >= 7;
}
constexpr bool drawsResendsAndResumes(int grammar) {
    return grammar == 5 || grammar >= 7;
}
constexpr bool drawsWhatTheTillKeeps(int grammar) {
    return grammar == 6 || grammar >= 7;
}

struct Op {
    int index = 0;
    std::string kind;
    uint64_t seed = 0;
    Mix mix = Mix::usual;
    int grammar = kGrammar;
};

// The day's operations, drawn from its seed with its mix's weights.
std::vector<Op> drawDay(uint64_t seed, int count, Mix mix = Mix::usual, int grammar = kGrammar);
// The operations whose indexes are listed, in order; all of them for none.
std::vector<Op> selectOps(const std::vector<Op>& day, const std::optional<std::vector<int>>& indexes);
// "0,3,5-9" and back; parse gives none for a text it cannot read.
std::optional<std::vector<int>> parseIndexes(const std::string& text);
std::string formatIndexes(const std::vector<int>& indexes);

// Where the till is killed during an operation: at a commit of its database (before or after it), counted from the
// operation's start; none for most operations.
struct CommitKillPlan {
    std::string table;
    int nth = 1;
    bool after = false;
};

// One fault of a call the till makes during an operation, as the fake server takes it; "kind" names it in the
// report ("submit_order: {} after acting").
struct CallFault {
    std::string method;
    std::string name;
    Json fault;  // the fake server's fault object, completed by the world (pid, another order's record)
    bool needsOtherOrder = false;  // "result" to be filled with another order the server holds
    bool needsOwnReference = false;  // "$own_reference" in "result" to be the reference of the sale asked about
    bool killsTill = false;
    bool endsServer = false;
};

// The faults and kill of one operation, drawn from its seed.
struct OpFaults {
    std::vector<CallFault> calls;
    std::optional<CommitKillPlan> commitKill;
    // The terminal's outcome for card payments started during the operation: "approved", "refused", "late"
    // (pending, approved before the next operation) or "never" (pending until cancelled).
    std::string terminal = "approved";
    // On an unconfirmed receipt screen: "Renvoyer" pressed, its send held past the time-out while the server records
    // it later, and "Vérifier dans Odoo et annuler" pressed at once and confirmed (the fifth grammar).
    bool resendThenCheck = false;
    // A reset to draft or resume from the orders page, once done, followed by the same order's resume (the fifth
    // grammar): the correction open in the cart is the one brought back.
    bool resumeAgain = false;
};

// The time-out the till gives each call, before the simulation's scale: a delay past it is a time-out.
int callTimeoutMs(const std::string& method);

OpFaults drawFaults(const Op& op, double timeoutScale);

// The operation as the screen the till last reported meets it, for drawing its faults: whatever key the cashier meant,
// an unconfirmed receipt screen takes it to its own buttons ("Renvoyer", "Vérifier dans Odoo et annuler"), whose
// calls decide the sale's outcome.
Op asMet(const Op& op, const Json& lastReport);

// A write whose answer the fourth grammar mostly loses (a cash move, a customer created, a return).
bool writeInDoubt(const std::string& kind);

// Operations run by the till's process itself (the rest are the shop's: kills, the server, backups, damage, the
// second workstation).
bool isTillOp(const std::string& kind);

}  // namespace corvel::sim
