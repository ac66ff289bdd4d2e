// The simulation's own pieces that a replay relies on: the day drawn from its seed, the list of operations a replay
// names, and the shrinking of a failing list.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sim_plan.h"
#include "sim_world.h"

namespace corvel::sim {
namespace {

TEST(SimulationPlan, AnOperationIsTheSameInAnySubsequenceOfItsDay) {
    const std::vector<Op> day = drawDay(42, 60);
    const std::vector<Op> longer = drawDay(42, 80);
    ASSERT_EQ(day.size(), 60u);
    std::set<std::string> kinds;
    for (size_t i = 0; i < day.size(); ++i) {
        EXPECT_EQ(day[i].kind, longer[i].kind);
        EXPECT_EQ(day[i].seed, longer[i].seed);
        kinds.insert(day[i].kind);
    }
    EXPECT_GT(kinds.size(), 12u) << "a day mixes many kinds of operations";
    const std::vector<Op> some = selectOps(day, std::vector<int>{3, 7, 59});
    ASSERT_EQ(some.size(), 3u);
    EXPECT_EQ(some[1].index, 7);
    EXPECT_EQ(some[1].seed, day[7].seed);
    const OpFaults a = drawFaults(day[7], 0.06);
    const OpFaults b = drawFaults(some[1], 0.06);
    ASSERT_EQ(a.calls.size(), b.calls.size());
    for (size_t i = 0; i < a.calls.size(); ++i) {
        EXPECT_EQ(a.calls[i].fault, b.calls[i].fault);
    }
    EXPECT_NE(drawDay(43, 60)[0].seed, day[0].seed);
}

TEST(SimulationPlan, AnOperationOnAnUnconfirmedReceiptMeetsItsButtonsCalls) {
    const Json unconfirmed = {{"receipt", {{"state", "SaleState.unconfirmed"}}}};
    const Json confirmed = {{"receipt", {{"state", "SaleState.confirmed"}}}};
    const Json onSale = {{"on_sale", true}};
    const struct {
        const char* kind;
        const Json& report;
        const char* met;
    } cases[] = {
        {"scan", unconfirmed, "receipt"},  {"hold", unconfirmed, "receipt"}, {"f9", unconfirmed, "receipt"},
        {"escape", unconfirmed, "escape"}, {"wait", unconfirmed, "wait"},    {"kill", unconfirmed, "kill"},
        {"scan", confirmed, "scan"},       {"scan", onSale, "scan"},
    };
    for (const auto& c : cases) {
        Op op;
        op.kind = c.kind;
        op.seed = 7;
        EXPECT_EQ(asMet(op, c.report).kind, c.met) << c.kind << " on " << c.report.dump();
    }
    // A scan of the first grammar drew no fault of its own; met on the receipt screen, the status check and the
    // resending are faulted.
    std::set<std::string> methods;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        Op scan;
        scan.kind = "scan";
        scan.seed = seed;
        scan.grammar = 1;
        EXPECT_TRUE(drawFaults(scan, 0.06).calls.empty());
        for (const CallFault& call : drawFaults(asMet(scan, unconfirmed), 0.06).calls) {
            methods.insert(call.method);
        }
    }
    EXPECT_TRUE(methods.count("get_order_status"));
    EXPECT_TRUE(methods.count("submit_order"));
    // In the fifth grammar and the current one, the receipt screen's send again often meets an answer held past its
    // time-out, long enough for the check pressed at once to come first; never in the others.
    int checked = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        for (const int grammar : {3, 4, 5, 6, kGrammar}) {
            Op scan;
            scan.kind = "scan";
            scan.seed = seed;
            scan.grammar = grammar;
            const OpFaults faults = drawFaults(asMet(scan, unconfirmed), 0.06);
            if (!faults.resendThenCheck) {
                continue;
            }
            EXPECT_TRUE(grammar == 5 || grammar == kGrammar) << grammar;
            ++checked;
            int sends = 0;
            for (const CallFault& call : faults.calls) {
                if (call.method == "submit_order") {
                    ++sends;
                    EXPECT_EQ(call.fault.value("kind", ""), "delay") << call.name;
                    EXPECT_GE(call.fault.value("delay_ms", 0),
                              static_cast<int>(callTimeoutMs("submit_order") * 0.06) + static_cast<int>(30000 * 0.06))
                        << call.name;
                }
            }
            EXPECT_EQ(sends, 1);
        }
    }
    EXPECT_GT(checked, 80);
}

// Every kind of operation meets faults on the calls it makes; the first grammar's draws stay as they were (a day's
// kinds and seeds, the faults of the kinds that drew them), so that the named days keep their meaning.
TEST(SimulationPlan, EveryKindOfOperationDrawsFaultsOnItsCalls) {
    const std::vector<Op> first = drawDay(77, 400, Mix::usual, 1);
    const std::vector<Op> second = drawDay(77, 400, Mix::usual, 3);
    std::set<std::string> kinds;
    std::map<std::string, int> faulted;
    std::set<std::string> later;
    int held = 0;
    int heldLong = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].seed, second[i].seed);
        if (first[i].kind != second[i].kind) {
            later.insert(second[i].kind);
            continue;
        }
        const OpFaults old = drawFaults(first[i], 0.06);
        const OpFaults now = drawFaults(second[i], 0.06);
        ASSERT_LE(old.calls.size(), now.calls.size());
        for (size_t c = 0; c < old.calls.size(); ++c) {
            EXPECT_EQ(old.calls[c].fault.value("method", ""), now.calls[c].fault.value("method", ""));
        }
    }
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        for (const std::string kind : {"scan", "add", "qty", "price", "discount", "delete", "clear", "hold", "recall",
                                       "wait", "offline", "backup", "b_sell", "b_backup", "change", "cash_move",
                                       "invoice", "settings", "close_refused", "reward_return", "wipe_cancel",
                                       "folder_copy"}) {
            Op op;
            op.kind = kind;
            op.seed = seed * 7919;
            kinds.insert(kind);
            const OpFaults faults = drawFaults(op, 0.06);
            faulted[kind] += faults.calls.empty() ? 0 : 1;
            for (const CallFault& call : faults.calls) {
                if (call.fault.value("kind", "") == "delay") {
                    const int past = call.fault.value("delay_ms", 0) -
                                     static_cast<int>(callTimeoutMs(call.method) * 0.06);
                    EXPECT_GT(past, 0) << call.name;
                    ++held;
                    heldLong += past > static_cast<int>(60000 * 0.06) ? 1 : 0;
                }
            }
        }
    }
    for (const std::string& kind : kinds) {
        EXPECT_GT(faulted[kind], 60) << kind << " draws faults on its calls";
    }
    EXPECT_GT(heldLong, held / 8) << "answers are held for minutes too, not only a moment past the time-out";
    EXPECT_GE(later.size(), 4u) << "the second grammar walks the shop's later operations";
    // The third grammar keeps the second's days, but for the operations it turns into the newest kinds.
    const std::vector<Op> secondOnly = drawDay(77, 400, Mix::usual, 2);
    const std::set<std::string> newestKinds = {"reward_return", "wipe_cancel", "folder_copy"};
    std::set<std::string> newest;
    for (size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(second[i].seed, secondOnly[i].seed);
        if (second[i].kind != secondOnly[i].kind) {
            EXPECT_TRUE(newestKinds.count(second[i].kind)) << second[i].kind;
            newest.insert(second[i].kind);
        }
    }
    EXPECT_EQ(newest, newestKinds) << "the third grammar walks the newest operations";
}

// The fourth grammar keeps the third's days, but for the operations it turns into the writes a lost answer leaves in
// doubt; most of those lose the answer of their write once the server acted, and the cashier confirms again.
TEST(SimulationPlan, TheFourthGrammarWalksWritesWhoseAnswerIsLost) {
    const std::vector<Op> third = drawDay(78, 600, Mix::usual, 3);
    const std::vector<Op> fourth = drawDay(78, 600, Mix::usual, 4);
    const std::map<std::string, std::string> writes = {
        {"cash_move", "cash_in_out"}, {"customer_new", "create_partner"}, {"refund", "refund_order"}};
    std::map<std::string, int> turned;
    int lost = 0;
    for (size_t i = 0; i < third.size(); ++i) {
        EXPECT_EQ(third[i].seed, fourth[i].seed);
        if (third[i].kind == fourth[i].kind) {
            continue;
        }
        ASSERT_TRUE(writes.count(fourth[i].kind)) << fourth[i].kind;
        ++turned[fourth[i].kind];
        for (const CallFault& call : drawFaults(fourth[i], 0.06).calls) {
            const std::string kind = call.fault.value("kind", std::string());
            lost +=
                call.method == writes.at(fourth[i].kind) &&
                (kind == "close_after" || kind == "delay" || kind == "exit_after" || call.fault.value("after", false));
        }
    }
    EXPECT_EQ(turned.size(), writes.size()) << "every write in doubt is walked";
    int all = 0;
    for (const auto& [kind, count] : turned) {
        all += count;
    }
    EXPECT_GT(lost * 2, all) << "most of them lose their answer once the server acted";
}

// The sixth grammar keeps the third's days but for the operations it turns into the paths where the till holds
// something a fault could take, and walks each of them; the card held over a silent terminal meets no quick answer.
TEST(SimulationPlan, TheSixthGrammarWalksWhatTheTillKeeps) {
    const std::vector<Op> third = drawDay(78, 600, Mix::usual, 3);
    const std::vector<Op> sixth = drawDay(78, 600, Mix::usual, 6);
    const std::set<std::string> atRisk = {"card_hold", "damage_unsent", "damage_held", "wipe_unsent"};
    std::set<std::string> walked;
    for (size_t i = 0; i < third.size(); ++i) {
        EXPECT_EQ(third[i].seed, sixth[i].seed);
        if (third[i].kind != sixth[i].kind) {
            EXPECT_TRUE(atRisk.count(sixth[i].kind)) << sixth[i].kind;
            walked.insert(sixth[i].kind);
        }
        if (sixth[i].kind == "card_hold") {
            const std::string terminal = drawFaults(sixth[i], 0.06).terminal;
            EXPECT_TRUE(terminal == "late" || terminal == "never") << terminal;
        }
    }
    EXPECT_EQ(walked, atRisk);
    // Status answers that name this sale's reference without its uuid, or say "absent" naming another order.
    std::set<std::string> named;
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        Op receipt;
        receipt.kind = "receipt";
        receipt.seed = seed * 104729;
        for (const CallFault& call : drawFaults(receipt, 0.06).calls) {
            const Json result = call.fault.value("result", Json::object());
            if (call.needsOwnReference ||
                (call.needsOtherOrder && result.is_object() && result.value("exists", true) == false)) {
                named.insert(call.needsOwnReference ? "own reference" : "absent, another order");
            }
        }
        receipt.grammar = 3;
        for (const CallFault& call : drawFaults(receipt, 0.06).calls) {
            EXPECT_FALSE(call.needsOwnReference) << "the third grammar's answers stay as they were";
        }
    }
    EXPECT_EQ(named.size(), 2u);
}

TEST(SimulationPlan, ADayLeaningOnTheTwoTillsRestartsWithoutANewLoginNumberOften) {
    int restores = 0;
    int answerLost = 0;
    int usualRestores = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        const std::vector<Op> usual = drawDay(seed, 40);
        const std::vector<Op> leaning = drawDay(seed, 40, Mix::twoTills);
        // Replays of usual days keep their operations: the mix's own weights only shape the days that lean.
        const std::vector<Op> same = drawDay(seed, 40, Mix::usual);
        for (size_t i = 0; i < usual.size(); ++i) {
            EXPECT_EQ(usual[i].kind, same[i].kind);
            EXPECT_EQ(usual[i].seed, same[i].seed);
            usualRestores += usual[i].kind == "restore_other";
        }
        for (const Op& op : leaning) {
            if (op.kind != "restore_other") {
                continue;
            }
            ++restores;
            for (const CallFault& call : drawFaults(op, 0.06).calls) {
                const std::string kind = call.fault.value("kind", std::string());
                // The server signs the till in; the till never reads the new login number.
                answerLost +=
                    call.method == "session_login" && (kind == "close_after" || kind == "delay" ||
                                                       kind == "exit_after" || call.fault.value("after", false));
            }
        }
    }
    EXPECT_GT(restores, 2 * usualRestores);
    EXPECT_GT(answerLost * 2, restores) << "most restarts after such a restore";
    EXPECT_EQ(parseMix("two-tills"), Mix::twoTills);
    EXPECT_EQ(parseMix(mixName(Mix::usual)), Mix::usual);
    EXPECT_FALSE(parseMix("two tills").has_value());
}

TEST(SimulationPlan, OperationListsReadAndWriteAsRanges) {
    const struct {
        const char* text;
        std::vector<int> indexes;
    } cases[] = {{"0", {0}}, {"0,3,5-9", {0, 3, 5, 6, 7, 8, 9}}, {"4,5", {4, 5}}, {"1-3,10-12", {1, 2, 3, 10, 11, 12}}};
    for (const auto& c : cases) {
        EXPECT_EQ(parseIndexes(c.text), c.indexes) << c.text;
        EXPECT_EQ(formatIndexes(c.indexes), c.text);
    }
    for (const char* bad : {"", "a", "3-1", "1,,2", "-4"}) {
        EXPECT_FALSE(parseIndexes(bad).has_value()) << bad;
    }
}

TEST(SimulationPlan, ShrinkingKeepsOnlyTheOperationsTheFailureNeeds) {
    std::vector<int> all;
    for (int i = 0; i < 40; ++i) {
        all.push_back(i);
    }
    int runs = 0;
    const std::vector<int> shortest = shrinkIndexes(all, [&runs](const std::vector<int>& candidate) {
        ++runs;
        const std::set<int> kept(candidate.begin(), candidate.end());
        return kept.count(3) && kept.count(17) && kept.count(31);
    });
    EXPECT_EQ(shortest, (std::vector<int>{3, 17, 31}));
    EXPECT_LT(runs, 120);
}

}  // namespace
}  // namespace corvel::sim
