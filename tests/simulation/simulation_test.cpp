// Seeded simulated shop days over the real workstation, against the fake server over TLS: the fixed seeds of every
// run, and each day the long runs found failing, kept as a named case once its fault was mended.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include "commit_kill.h"
#include "data/store/sqlite_connection.h"
#include "fake_odoo_fixture.h"
#include "sim_report.h"
#include "sim_view.h"
#include "sim_world.h"
#include "till_child.h"
#include "till_process.h"

namespace corvel::sim {
namespace {

void expectDayHolds(DayOptions options) {
    World world(options);
    const DayResult result = world.run();
    EXPECT_TRUE(result.harness.empty()) << describeFailure(options, result);
    EXPECT_FALSE(result.violation.has_value()) << describeFailure(options, result, 40);
}

// The kill a day plans at a commit lands, before the commit and after it, on a connection opened as the till opens
// its own (write-ahead logged): SQLite sets its own WAL hook when a connection opens, and a kill "after" that relied
// on the hook set at the start never fired, so half the planned commit kills did nothing.
TEST(SimulationHarness, ACommitKillLandsBeforeAndAfterItsCommit) {
    for (const CommitKill::When when : {CommitKill::When::before, CommitKill::When::after}) {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("kill.db")).toStdString();
        {
            SqliteConnection file(path, SqliteConnection::Mode::readWriteCreate);
            file.query("PRAGMA journal_mode=WAL");
            file.execute("CREATE TABLE orders (id INTEGER PRIMARY KEY, uuid TEXT)");
            file.execute("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT)");
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CommitKill::install();
            SqliteConnection file(path, SqliteConnection::Mode::readWrite);
            file.query("PRAGMA journal_mode=WAL");
            CommitKill::arm("orders", 2, when);
            // A commit of another table counts for nothing; the second commit of the table is the one.
            file.execute("INSERT INTO kv VALUES ('a', 'b')");
            file.execute("INSERT INTO orders (uuid) VALUES ('first')");
            file.execute("INSERT INTO orders (uuid) VALUES ('second')");
            file.execute("INSERT INTO orders (uuid) VALUES ('third')");
            std::_Exit(CommitKill::armedStill() ? 3 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << (when == CommitKill::When::after ? "after" : "before") << ": the child ended with status " << status;
        SqliteConnection file(path, SqliteConnection::Mode::readWrite);
        const SqlRows rows = file.query("SELECT uuid FROM orders ORDER BY id");
        std::vector<std::string> kept;
        for (const SqlRow& row : rows) {
            kept.push_back(row.at(0).toText().value_or(""));
        }
        const std::vector<std::string> expected = when == CommitKill::When::after
                                                      ? std::vector<std::string>{"first", "second"}
                                                      : std::vector<std::string>{"first"};
        EXPECT_EQ(kept, expected) << (when == CommitKill::When::after ? "after" : "before");
    }
}

// Receipts owed: a sale the server confirmed whose receipt the printer never took (it refused the job, and the till
// was killed with the job in its print queue, which dies with it) is owed in the till's own record, so the day's
// check passes it; with that mark gone, the check names the sale. Only the printer's spool says a receipt was printed.
TEST(SimulationHarness, AReceiptLostWithAKilledTillIsStillOwed) {
    QTemporaryDir root;
    test::FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    serverOptions.stateDir = root.path() + QStringLiteral("/server");
    test::FakeOdoo server(serverOptions);
    server.start();
    TillProcess till(QCoreApplication::applicationFilePath(), root.path(), QStringLiteral("A"), 1,
                     QStringLiteral("1234"), dayOptions(1).timeoutScale);
    TillProcess::Event ev = till.start(0);
    ASSERT_EQ(ev.kind, "ready") << ev.report.dump() << ev.crash;
    for (int i = 0; i < 4 && ev.report.value("on_sale", false) != true; ++i) {
        ev = till.perform({{"op", "add"}, {"seed", i}}, 120000);
        ASSERT_EQ(ev.kind, "done") << ev.crash;
    }
    ASSERT_TRUE(ev.report.value("on_sale", false)) << ev.report.dump();
    ev = till.perform({{"op", "f9"}, {"seed", 7}, {"printer", "refuse"}, {"settle_ms", 4000}}, 120000);
    ASSERT_EQ(ev.kind, "done") << ev.crash;
    till.kill();

    const std::string database = till.databasePath().toStdString();
    Journal journal = readJournal("A", database);
    const auto sold = std::find_if(journal.rows.begin(), journal.rows.end(),
                                   [](const JournalRow& row) { return row.status == "synced"; });
    ASSERT_NE(sold, journal.rows.end()) << ev.report.dump();
    const JournalRow row = *sold;
    const std::vector<std::string> printed = readSpool(spoolPath(till.documentsPath()).toStdString());
    for (const std::string& job : printed) {
        EXPECT_EQ(job.find(row.reference.substr(row.reference.rfind(' ') + 1)), std::string::npos)
            << "the printer refused it, yet the spool has " << job;
    }
    ASSERT_TRUE(journal.receiptsOwed.has_value());
    EXPECT_EQ(journal.receiptsOwed->count(row.uuid), 1u) << row.reference << ": the receipt is not held owed";

    const auto receiptFailures = [&](const Journal& seen) {
        Ledger ledger;
        ledger.record(seen);
        StepView view;
        view.journals["A"] = seen;
        view.server = readServer(server.control({{"action", "state"}})["state"]);
        view.ledger = &ledger;
        view.printed = &printed;
        view.endOfDay = true;
        std::vector<std::string> found;
        for (const Violation& v : checkEndOfDay(view)) {
            if (v.invariant == "every sale the server confirmed has its receipt printed or told owed") {
                found.push_back(v.what);
            }
        }
        return found;
    };
    EXPECT_TRUE(receiptFailures(journal).empty());
    {
        SqliteConnection file(database, SqliteConnection::Mode::readWrite);
        file.execute("DELETE FROM kv WHERE key LIKE 'receipt.owed.%'");
    }
    const std::vector<std::string> found = receiptFailures(readJournal("A", database));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found.front().find(row.reference), std::string::npos) << found.front();
}

// The seeds every run walks: each a day of its own, so that they run side by side.
class SimulatedDay : public ::testing::TestWithParam<uint64_t> {};

// The fixed set walks the third draws: the later ones hold answers past their time-outs while the cashier acts, which
// a loaded two-core machine turns into a day that may go another way from run to run; the long form and the named
// days walk them (seed 700003 under the current draws once met a sale refused in the journal that the server held,
// on a loaded machine, and passed three quiet replays: see the long form).
TEST_P(SimulatedDay, HoldsEveryInvariant) {
    DayOptions options = dayOptions(GetParam());
    options.grammar = 3;
    expectDayHolds(options);
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, SimulatedDay, ::testing::Values(2, 3, 5, 700002, 700003, 700004),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                             return "seed" + std::to_string(info.param);
                         });

// Days the long runs found failing, each kept once its fault was mended, by the operations that show it: drawn as
// they were found (the first grammar), unless named otherwise.
DayOptions replay(uint64_t seed, std::vector<int> indexes, Mix mix = Mix::usual, int grammar = 1) {
    DayOptions options = dayOptions(seed);
    options.grammar = grammar;
    for (int index : indexes) {
        options.count = std::max(options.count, index + 1);
    }
    options.indexes = std::move(indexes);
    options.mix = mix;
    return options;
}

// A card sale the queue confirmed while its receipt screen was up: the screen went on saying "Vente non confirmée"
// with "Nouvelle vente" disabled until a button was pressed, although the journal held it as sent.
TEST(SimulationRegressions, ReceiptScreenFollowsTheJournal) {
    expectDayHolds(replay(5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// A card payment whose start never reached the terminal (the connection cut before the server acted): the status
// said "unknown" for ever and the cancel could not be confirmed, so the sale could be neither paid, cleared nor held.
TEST(SimulationRegressions, ACardStartTheTerminalNeverReceivedTrapsNoOne) {
    expectDayHolds(replay(4, {4, 17}));
}

// The same with the start sent while the server was away.
TEST(SimulationRegressions, ACardStartSentWhileTheServerWasAwayTrapsNoOne) {
    expectDayHolds(replay(700006, {10, 11, 15, 18, 19, 20}));
}

// A refund the server made whose answer was cut: told "Serveur injoignable" as if nothing had been refunded.
TEST(SimulationRegressions, ARefundMadeButUnreadIsNeverToldAsFailed) {
    expectDayHolds(replay(700000, {0, 1, 2, 3, 4}));
}

// A cash move the server recorded whose answer was cut: told "Serveur injoignable", so the cashier makes it again
// and the drawer counts it twice. Found by the long form (seed 1200023, two tills).
TEST(SimulationRegressions, ACashMoveMadeButUnreadIsNeverToldAsFailed) {
    expectDayHolds(replay(1200023, {33}, Mix::twoTills, 2));
}

// A cash move whose answer the till does not read, answered with another order's record: the day counted it told
// recorded while the server had not acted, although no Odoo answers a call it did not run (seed 1300009). A
// replaced answer to such a call comes once the server acted.
TEST(SimulationRegressions, ACashMoveAnsweredAtAllWasMade) {
    expectDayHolds(replay(1300009, {36}, Mix::usual, 2));
}

// A cash move whose server went down once it had acted: the till told it "may be recorded, check before any other
// move", which the day read as failed (seed 58225314); or, asked at once, "Odoo may still be recording it, check again
// from ..." (seed 58225346, two tills). A move told in doubt holds either way until it is settled.
TEST(SimulationRegressions, ACashMoveToldInDoubtIsNeverReadAsFailed) {
    expectDayHolds(replay(58225314, {35}, Mix::usual, 2));
    expectDayHolds(replay(58225346, {18}, Mix::twoTills, 2));
}

// The session closed over a refused sale, the server away meanwhile: back at the session page offline, the harness's
// cashier tried to open the session at once, again and again, and never let the heartbeat ask the server first
// (seed 1400046, two tills). A cashier refused offline there tries again once the heartbeat has asked.
TEST(SimulationRegressions, TheSessionPageIsLeftOnceTheServerIsBack) {
    expectDayHolds(replay(1400046, {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, Mix::twoTills, 2));
}

// A close whose answer was held past the time-out while the server closed the session later: the closing dialog
// says "maybe", and the till must learn the close from the server once it answers rather than sell on in it.
TEST(SimulationRegressions, ACloseInDoubtIsSettledOnceTheServerAnswers) {
    expectDayHolds(replay(910002, {23}));
}

// The journal's root page damaged and no backup to take: every sale was refused as unreadable data, a card the
// terminal had approved could be neither used nor let go. Kept past the offer, the journal is made anew.
TEST(SimulationRegressions, ADamagedJournalKeptPastItsOfferSellsTheApprovedCardOnce) {
    expectDayHolds(replay(700007, {6, 9, 25, 26, 27}));
}

// A sale held, the till killed before its emptied cart was saved: the start brought it back on screen and in the held
// list, so it was sold and then recalled as though never sold.
TEST(SimulationRegressions, AHeldSaleIsNeverBothHeldAndOnScreenAfterAKill) {
    expectDayHolds(replay(900008, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// An older backup restored brought back its own cart in progress, sold since by cash, which left nothing on it the
// journal could know it by.
TEST(SimulationRegressions, ARestoreNeverBringsBackACartSoldSince) {
    expectDayHolds(replay(910043, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The journal's root damaged under an unsent offline sale, the backup taken at the offer and the restart put off:
// the till went on with a journal it could not read, and the sale never reached the server.
TEST(SimulationRegressions, ARestartPutOffAfterTheBackupIsTakenLosesNoSale) {
    expectDayHolds(replay(840068, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
}

// Another workstation's backup restored here, and the restart's sign-in acted on by the server but its answer cut:
// the till had no new login number, and numbered its sales with the other workstation's, which goes on selling.
TEST(SimulationRegressions, AnotherWorkstationsBackupNeverLendsItsLoginNumber) {
    expectDayHolds(replay(840083, {12, 24, 38, 40, 41, 42}));
    // The other workstation started again, its backup restored at once, and a sale on each.
    expectDayHolds(replay(890047, {6, 10, 11}, Mix::twoTills));
}

// A card sale reset to draft from the orders page: the server took the payments off the draft, and the correction
// opened without the card payment the customer had paid with. Paid again with F9, the sale took the money a second
// time and the approved card payment paid no sale (seed 1500037). The correction brings its card payment back.
TEST(SimulationRegressions, ACardSaleResetToDraftIsPaidWithItsCardOnce) {
    std::vector<int> day;
    for (int i = 0; i <= 30; ++i) {
        day.push_back(i);
    }
    expectDayHolds(replay(1500037, day, Mix::usual, 2));
}

// A cash move the server recorded whose answer was lost (the server ended once it acted) is told in doubt ("Odoo n'a
// pas répondu : le mouvement est peut-être enregistré"): the day read that as told failed (seed 58510502, two tills).
TEST(SimulationRegressions, ACashMoveToldInDoubtIsTrueEitherWay) {
    expectDayHolds(replay(58510502, {0}, Mix::twoTills, 3));
}

// A cash move whose answer was lost on its way, held past the time-out (seed 59380200) or cut once the server acted
// (seed 59380203): a till that took the lost answer for a failure and let the move's uuid go told it failed while the
// server held it, and the cashier confirming it again sent it under a new uuid, the drawer counting it twice. The
// move's uuid is kept until the server's word settles it.
TEST(SimulationRegressions, ACashMoveWhoseAnswerWasLostIsNeverSentAgainUnderANewUuid) {
    expectDayHolds(replay(59380200, {4}, Mix::usual, 4));
    expectDayHolds(replay(59380203, {8}, Mix::usual, 4));
}

// A sale the queue's send was refused (sold while the server was away, refused once it was back) is in the drawer and
// in none of the server's figures: the close must name it. A close that read no refused sales said nothing of it, and
// its expected cash left it out (seed 59483706).
TEST(SimulationRegressions, ACloseNamesTheSalesTheQueueHadRefused) {
    expectDayHolds(replay(59483706, {18}, Mix::usual, 4));
}

// A customer created whose answer was lost once the server made it (seed 59547102, two tills), or held past the
// time-out while the server made it (seed 4): saved again, a form that gave every save a uuid of its own made the
// customer twice. The form's uuid goes with every save of it.
TEST(SimulationRegressions, ACustomerSavedAgainAfterALostAnswerIsCreatedOnce) {
    expectDayHolds(replay(59547102, {9}, Mix::twoTills, 4));
    expectDayHolds(replay(4, {31}, Mix::usual, 4));
}

// A sale left unconfirmed and confirmed on its receipt page afterwards (sent again, found by the check, or sent by the
// queue while the page was up): a page that printed nothing then, and settled the receipt when the cashier left it,
// left a sale the server holds with its receipt neither printed nor owed (seed 59550401).
TEST(SimulationRegressions, ASaleConfirmedOnItsReceiptPageIsPrintedOrOwed) {
    expectDayHolds(replay(59550401, {14}, Mix::usual, 4));
}

// A return whose answer was held past the time-out while the server made it later (seed 59609802, two tills): a till
// that took the time-out for a failure and let the refund's uuid go told "nothing was refunded" while the server held
// the refund, and the next try would go under a new uuid. The refund's uuid is kept until the server's word settles it.
TEST(SimulationRegressions, ARefundWhoseAnswerWasHeldIsNeverToldNotDone) {
    expectDayHolds(replay(59609802, {12, 16}, Mix::twoTills, 4));
}

// The till's folder copied beside B: the copy's journal holds A's sales as they were, and A corrected one of them
// since (reset to draft, paid again in cash). The day judged the copy's stale row against the server's corrected
// order (seed 58510505, two tills): A's sales in the copy are A's, judged in A's journal.
TEST(SimulationRegressions, AFolderCopyIsJudgedOnItsOwnSales) {
    std::vector<int> day;
    for (int i = 0; i <= 22; ++i) {
        day.push_back(i);
    }
    expectDayHolds(replay(58510505, day, Mix::twoTills, 3));
}

// The server back after a start made offline, the till signing in again, and the login's answer garbled (another
// order's record): the till took it as its password refused and stopped signing in, its unsent sales waiting all day
// for someone to type the password (seed 58596302, two tills). Only false refuses a login.
TEST(SimulationRegressions, AGarbledLoginAnswerIsNeverTakenAsThePasswordRefused) {
    expectDayHolds(replay(58596302, {2, 21, 22, 23, 24, 25, 26, 27, 37}, Mix::twoTills, 3));
}

// A sale the server recorded and answered with null (the second workstation's queue sending it): an answer that
// cannot be read is no refusal, and a sale cancelled on it would be lost to the journal while the server holds it.
TEST(SimulationRegressions, AnUnreadableAnswerIsNoRefusal) {
    expectDayHolds(replay(7100000, {12}, Mix::usual, 2));
}

// Cash over the due, the change given, and the sales sent from the queue: a payment of 151.11 sent as a whole
// number does not pay the sale, and the server refuses what the cashier was told was sold.
TEST(SimulationRegressions, PaymentsAreSentToTheCent) {
    expectDayHolds(replay(7100003, {9, 10, 11, 12}, Mix::usual, 2));
}

// A sale left unconfirmed (an HTML page for an answer), sent again by the queue and answered with another order's
// record: the journal holds it as sent only once the server's answer names it.
TEST(SimulationRegressions, AQueuedSaleIsSentOnlyOnceTheServerSaysSo) {
    expectDayHolds(replay(7100003, {18, 22}, Mix::usual, 2));
}

// A sale paid whose answer was cut after the server recorded it: the queue sends it again, and the server's answer
// that it holds it already settles the sale as sent. Left to be sent again, it never leaves the queue.
TEST(SimulationRegressions, AQueuedSaleTheServerHoldsAlreadyIsSent) {
    expectDayHolds(replay(7100001, {28}, Mix::usual, 2));
}

// A kill while the terminal was still deciding, the till back offline, then the server back: its card payment's fate
// is the server's to tell, so the sale stays on the payment screen until the heartbeat finds the server; the day's
// quick steps never left it the time (seed 58225382, two tills).
TEST(SimulationRegressions, ACardInDoubtAfterAKillLeavesThePaymentScreenOnceTheServerIsFound) {
    expectDayHolds(replay(58225382, {15, 16, 17, 18, 19, 20}, Mix::twoTills, 2));
}

// The till killed at a commit of the wipe's own work, once the page had staged it and before the cashier cancelled:
// the start that follows applies the wipe, as asked, and the day read that as a cancelled wipe applied (seed
// 59376311, two tills). Only a wipe the page cancelled is judged so.
TEST(SimulationRegressions, AWipeKilledBeforeItsCancelIsNoCancelledWipe) {
    expectDayHolds(replay(59376311, {37, 38}, Mix::twoTills, 3));
}

// A card sale held once the cashier gave up waiting on a silent terminal, its payment still pending, then recalled:
// the sale came back without its card payment, which the terminal could still take, and was paid again otherwise
// (seed 59449505, two tills). The recalled sale brings back the payment it was set aside with.
TEST(SimulationRegressions, AHeldCardSaleComesBackWithItsCardPayment) {
    expectDayHolds(replay(59449505, {6, 16}, Mix::twoTills, 6));
}

// A sale made while the server was away, its journal leaf's page header damaged while the till was stopped, every
// row still whole on the page: the start read no row of the page, and the sale never reached the server (seed
// 59546400). The rows of a page whose header is gone are read from the page itself.
TEST(SimulationRegressions, AnUnsentSaleOnALeafWhoseHeaderIsDamagedReachesTheServer) {
    expectDayHolds(replay(59546400, {11}, Mix::usual, 6));
}

// A card payment the terminal approved on the cart, then the page of saved values holding the cart damaged while the
// till was stopped: the payment paid no sale, and nobody asked the server for it (seed 59616905, two tills). The till
// asks the server for the approved payments no order holds and takes each back as a held sale.
TEST(SimulationRegressions, AnApprovedCardPaymentADamagedPageTookIsTakenBack) {
    expectDayHolds(replay(59616905, {28, 29, 30, 31, 32, 33}, Mix::twoTills, 6));
}

// The wipe asked from the database page over a sale made while the server was away: staged over it, the restart
// wiped the journal and the sale with it (seed 59713800). The page sends the unsent sales first or refuses, and a
// start never wipes a file that holds one.
TEST(SimulationRegressions, AWipeNeverDropsAnUnsentSale) {
    expectDayHolds(replay(59713800, {37}, Mix::usual, 6));
}

// The page of saved values that named the workstation damaged, then the folder copied to a second machine whose
// sign-in lost its answer: the copy took the file that named no workstation for its own, and sold under the
// original's login number (seed 59495707). A folder that gave up the identity it carried never does.
TEST(SimulationRegressions, ACopyOfAFileThatLostItsOwnersNameNeverTakesItsLoginNumber) {
    expectDayHolds(replay(59495707, {18, 23}, Mix::usual, 6));
}

// The folder copied to a second machine while the copy's first sign-in lost its answer: the copy kept the identity its
// file carried and numbered with the original's login number (seed 59837203). A copy takes an identity of its own.
TEST(SimulationRegressions, ACopiedFolderNeverKeepsTheOriginalsIdentity) {
    expectDayHolds(replay(59837203, {24, 25}, Mix::usual, 6));
}

// A card sale left on the payment screen by a stop, then the products' page damaged: at the start the products are
// emptied and pulled again, and the saved sale came back before them without a line, its approved card paying
// nothing the cashier could sell. It now waits for the products (seed 58225505).
TEST(SimulationRegressions, ASavedCardSaleWaitsForTheProductsPulledAgainAfterDamage) {
    expectDayHolds(replay(58225505, {21, 35, 36, 37, 38}, Mix::usual, 2));
}

// A sale reset to draft, corrected and paid again offline: until its send the server holds the draft's lines, which
// are no mismatch (seed 59372220).
TEST(SimulationRegressions, ACorrectionPaidOfflineIsComparedWithTheServerOnceSent) {
    expectDayHolds(replay(59372220, {4, 6, 8, 9, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36}, Mix::usual, 3));
}

// A sale left unconfirmed (an answer it could not read), sent again into an answer held past its time-out while the
// server recorded it later, and checked with the server at once: "not on the server yet" was taken for "never", the
// sale cancelled and its cart given back, and then the late send landed (seed 59376907, the fifth grammar). Nothing
// is cancelled while a send of the sale may still land.
TEST(SimulationRegressions, ASaleCheckedWhileItsSendMayStillLandIsNeverCancelled) {
    expectDayHolds(replay(59376907, {33, 34}, Mix::usual, 5));
}

// A reward picked on a sale that returns goods: told applied, kept in the cart with no line of its own, and sent with
// the sale for the server to price (seed 59472002). It is refused with its reason, and nothing changes.
TEST(SimulationRegressions, ARewardOnASaleThatReturnsGoodsIsRefused) {
    expectDayHolds(replay(59472002, {3}, Mix::usual, 5));
}

// A sale reset to draft from the orders page and resumed again at once: the correction on screen was parked among the
// held sales and a second copy opened, two carts for one server order that could both be paid (seed 59569909). The
// copy on screen is the one brought back.
TEST(SimulationRegressions, ACorrectionResumedTwiceIsOpenOnce) {
    expectDayHolds(replay(59569909, {4, 5}, Mix::usual, 5));
}

// A card sale reset to draft, corrected and paid again in cash after a backup, then that backup restored: the restore
// kept the backup's copy of the sale's journal row, its first lines and payments, while the server held the
// correction (seed 59472003). A sale the server confirmed since the backup is taken as the set-aside file holds it.
TEST(SimulationRegressions, ARestoreKeepsACorrectionPaidSinceItsBackup) {
    std::vector<int> day;
    for (int i = 0; i <= 30; ++i) {
        day.push_back(i);
    }
    expectDayHolds(replay(59472003, day, Mix::usual, 5));
}

// A reward asked on a sale, withdrawn when a return was added ("not on a sale that returns goods"), then picked again:
// the till said it again, in the same words as the notice still on screen, which the day read as told nothing (seed
// 59965302).
TEST(SimulationRegressions, ARewardRefusedAgainInTheSameWordsIsTold) {
    std::vector<int> day;
    for (int i = 0; i <= 34; ++i) {
        day.push_back(i);
    }
    expectDayHolds(replay(59965302, day, Mix::usual, 7));
}

// The harness reads an outcome once the work the operation started has ended. Back-office work (the orders page's
// refund, a session's close) has moments with nothing in flight; on a loaded machine the till looked calm in one of
// them and the outcome was read before the server answered. The same work waiting on a dialog is the cashier's turn:
// the till is calm with the dialog on top.
TEST(SimulationRegressions, TheTillIsReadOnceItsBackOfficeWorkEnded) {
    QTemporaryDir root;
    test::FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    serverOptions.stateDir = root.path() + QStringLiteral("/server");
    test::FakeOdoo server(serverOptions);
    server.start();
    TillProcess till(QCoreApplication::applicationFilePath(), root.path(), QStringLiteral("A"), 1,
                     QStringLiteral("1234"), dayOptions(1).timeoutScale);
    TillProcess::Event ev = till.start(0);
    ASSERT_EQ(ev.kind, "ready") << ev.report.dump() << ev.crash;
    // The first operations sign in and open the session.
    for (int i = 0; i < 4 && ev.report.value("on_sale", false) != true; ++i) {
        ev = till.perform({{"op", "add"}, {"seed", i}}, 120000);
        ASSERT_EQ(ev.kind, "done") << ev.crash;
    }
    ASSERT_TRUE(ev.report.value("on_sale", false)) << ev.report.dump();
    ev = till.perform({{"op", "office_gap"}, {"seed", 1}}, 180000);
    ASSERT_EQ(ev.kind, "done") << ev.crash;
    EXPECT_EQ(ev.report.value("did", std::string()), "office_gap") << ev.report.dump();
    EXPECT_EQ(ev.report.value("pause_waited", false), true) << ev.report.dump();
    EXPECT_EQ(ev.report.value("dialog_calm", false), true) << ev.report.dump();
    EXPECT_EQ(ev.report.value("dialog_answered", false), true) << ev.report.dump();
}

// A sale whose answer could not be read leaves its receipt screen up, and the screen holds the sale under way until
// the cashier leaves it: the harness took that hold for work, let every wait there run out and read the screen at
// whatever moment it did, once while the queue was sending the sale (seed 930007 under load: "unconfirmed" shown,
// the journal "synced" a moment later). The till is read when it is calm, never when a wait ran out.
TEST(SimulationRegressions, TheReceiptScreenIsReadWhenCalmNotWhenAWaitRunsOut) {
    const DayOptions options = replay(930007, {17});
    World world(options);
    const DayResult result = world.run();
    EXPECT_TRUE(result.harness.empty()) << describeFailure(options, result);
    EXPECT_FALSE(result.violation.has_value()) << describeFailure(options, result, 40);
    for (const std::string& step : result.trace) {
        EXPECT_EQ(step.find("harness: still at work"), std::string::npos) << step;
    }
}

}  // namespace
}  // namespace corvel::sim
