// A day restored from an older backup in the real program, through the start's own "Restaurer et redémarrer": two
// sales sent, a backup, a third sent, two made while the server was away, the settings' page damaged; the backup
// restored with the server still away, two more sales, the server back. The server holds each sale once and no
// reference twice: the sales made since the backup were carried over, and numbering went on after them. Declined,
// the same offer lets the program go on with the default settings, and the unsent sales reach the server.

#include <QRegularExpression>
#include <map>
#include <set>

#include "data/store/database_pages.h"
#include "data/store/sqlite_connection.h"
#include "support/damaged_page.h"
#include "till_day.h"

namespace corvel::test {
namespace {

using nlohmann::json;

class RestoredDay : public TillDay {
protected:
    // A folder of screenshots for each day: the days run one after the other, and each empties its own.
    RestoredDay()
        : TillDay(QStringLiteral("fr"),
                  QStringLiteral("restored-day/") +
                      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    // Backups go to the documents folder of the program's own home.
    QProcessEnvironment homeEnvironment() const {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("HOME"), m_work.path() + QStringLiteral("/home"));
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("fr_FR.UTF-8"));
        return env;
    }
    QString database() const { return m_work.path() + QStringLiteral("/support/corvel_pos.db"); }
    QString backups() const { return m_work.path() + QStringLiteral("/home/Documents/Corvel POS/Sauvegardes"); }

    // One sale of the washing powder by the one-key cash payment (F9), journaled: its reference.
    QString sellOne(const QString& emptyCart);
    // The same, its reference kept among the day's, each of which must be given once.
    void sold(const QString& emptyCart);
    size_t serverCount() { return serverOrders().size(); }
    // A backup exported from the settings' database page.
    void exportBackup();
    // Once the server holds as many sales as the day made: each of them once, and nothing else.
    void expectEachSaleOnceOnTheServer();
    // The offer of the backup declined, the server away or back, the password kept or not (see the tests).
    void declineTheOffer(bool remember, bool live);
    // The workstation whose folder the program runs on next: each keeps its own database, identity, secrets and log
    // (the one in use lies under "support", the others beside it). The program must not be running.
    void useWorkstation(const QString& name);
    // A workstation that has never connected signs in to the session another one opened.
    void connectToOpenSession();
    // Signs in again on the saved connection, offline or online, and waits for the sale screen.
    void signInToSell();
    // One sale, whose reference must be new and carry that login number.
    void soldUnder(const QString& emptyCart, int login);

    std::set<QString> m_references;
    QString m_workstation = QStringLiteral("A");

    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
};

QString RestoredDay::sellOne(const QString& emptyCart) {
    TillDriver& till = *m_till;
    static const QRegularExpression journaled(QStringLiteral("Sale (Order [0-9-]+) \\([0-9a-f-]+\\) journaled"));
    const qsizetype before = till.logText().count(journaled);
    till.click(search);
    till.scan(QString::fromLatin1(kWashingPowder));
    till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 20000, QStringLiteral("a line"));
    till.key(QStringLiteral("F9"));
    QString reference;
    till.waitUntil(
        [&] {
            const QString log = till.logText();
            if (log.count(journaled) <= before) {
                return false;
            }
            QRegularExpressionMatch last;
            for (auto it = journaled.globalMatch(log); it.hasNext();) {
                last = it.next();
            }
            reference = last.captured(1);
            return true;
        },
        60000, QStringLiteral("the sale journaled"));
    till.waitUntil([&] { return till.textOf(total) == emptyCart; }, 60000, QStringLiteral("the cart emptied"));
    return reference;
}

void RestoredDay::sold(const QString& emptyCart) {
    const QString reference = sellOne(emptyCart);
    EXPECT_TRUE(m_references.insert(reference).second) << reference.toStdString() << " given twice";
}

void RestoredDay::exportBackup() {
    openSettings(QStringLiteral("settings.tab_database"));
    m_till->click(Find::named(QStringLiteral("exportButton")));
    m_till->waitUntil([&] { return !QDir(backups()).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty(); },
                      60000, QStringLiteral("the backup"));
    m_till->shot(QStringLiteral("backup"));
    closeSettings();
}

void RestoredDay::expectEachSaleOnceOnTheServer() {
    m_till->waitUntil([&] { return serverCount() >= m_references.size(); }, 120000,
                      QStringLiteral("every sale on the server"));
    m_till->shot(QStringLiteral("all-sent"));
    std::map<std::string, int> onServer;
    for (const json& order : serverOrders()) {
        ++onServer[order.value("pos_reference", order.dump())];
    }
    for (const QString& reference : m_references) {
        EXPECT_EQ(onServer[reference.toStdString()], 1) << reference.toStdString();
    }
    EXPECT_EQ(onServer.size(), m_references.size()) << "a sale recorded twice, or one not made here";
}

void RestoredDay::useWorkstation(const QString& name) {
    if (name == m_workstation) {
        return;
    }
    QDir work(m_work.path());
    if (work.exists(QStringLiteral("support"))) {
        ASSERT_TRUE(work.rename(QStringLiteral("support"), QStringLiteral("support-") + m_workstation));
    }
    if (work.exists(QStringLiteral("support-") + name)) {
        ASSERT_TRUE(work.rename(QStringLiteral("support-") + name, QStringLiteral("support")));
    }
    m_workstation = name;
}

void RestoredDay::connectToOpenSession() {
    TillDriver& till = *m_till;
    till.waitFor(Find::ofClass(QStringLiteral("ConnectionScreen")), 30000);
    till.click(Find::named(QStringLiteral("serverAddress")));
    till.type(QStringLiteral("localhost"));
    till.click(Find::named(QStringLiteral("database")));
    till.type(QString::fromLatin1(FakeOdoo::db));
    till.click(Find::named(QStringLiteral("login")));
    till.type(QString::fromLatin1(FakeOdoo::login));
    till.click(Find::ofClass(QStringLiteral("QPushButton")).withText(t(QStringLiteral("conn.method_password"))));
    till.click(Find::named(QStringLiteral("secret")));
    till.type(QString::fromLatin1(FakeOdoo::password));
    till.key(QStringLiteral("Return"));
    till.waitFor(Find::ofClass(QStringLiteral("ConfigSelectScreen")), 30000);
    till.click(Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Caisse principale")));
    till.waitFor(Find::ofClass(QStringLiteral("CashierScreen")), 60000);
    signInCashier();
    till.waitClickable(search, 60000);
}

void RestoredDay::signInToSell() {
    logInAgain();
    m_till->waitClickable(search, 60000);
}

void RestoredDay::soldUnder(const QString& emptyCart, int login) {
    const QString reference = sellOne(emptyCart);
    EXPECT_TRUE(reference.contains(QStringLiteral("-%1-").arg(login, 3, 10, QLatin1Char('0'))))
        << reference.toStdString() << ": not under login number " << login;
    EXPECT_TRUE(m_references.insert(reference).second) << reference.toStdString() << " given twice";
}

TEST_F(RestoredDay, ARestoredBackupKeepsEverySaleOnceAndEveryNumberOnce) {
    TillDriver& till = *m_till;
    till.start(homeEnvironment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);

    // Two sales sent, then a backup from the settings, under the same login number.
    sold(emptyCart);
    sold(emptyCart);
    till.waitUntil([&] { return serverCount() >= 2; }, 60000, QStringLiteral("two sales on the server"));
    exportBackup();

    // A third sent, two more while the server is away.
    sold(emptyCart);
    till.waitUntil([&] { return serverCount() >= 3; }, 60000, QStringLiteral("the third sale on the server"));
    m_odoo->stop();
    sold(emptyCart);
    sold(emptyCart);
    till.shot(QStringLiteral("two-unsent"));
    ASSERT_EQ(till.endWhenAsked(30000), 0);

    // The settings' page damaged: the start offers the backup, which the cashier restores.
    ASSERT_GT(overwriteRootPage(database(), "kv"), 0);
    till.start(homeEnvironment());
    const Find restore = Find::showing(t(QStringLiteral("startfail.restore")));
    till.waitClickable(restore, 60000);
    till.shot(QStringLiteral("restore-offered"));
    till.click(restore);
    // The restarted start says what it carried over from the file it set aside.
    till.waitFor(Find::showing(t(QStringLiteral("notice.restore_carried"))), 60000);
    till.shot(QStringLiteral("carried-over"));
    till.click(Find::named(QStringLiteral("okButton")));

    // Offline, on the saved connection: two more sales, numbered after every number given.
    logInAgain();
    till.waitClickable(search, 60000);
    till.shot(QStringLiteral("restored-offline"));
    sold(emptyCart);
    sold(emptyCart);
    ASSERT_EQ(m_references.size(), 7u);

    // The server back: every sale once, no reference twice.
    m_odoo->start();
    expectEachSaleOnceOnTheServer();
}

// The settings' page damaged after two sales made while the server was away: the start offers the backup, which the
// cashier declines. The program goes on with the default settings; once the cashier signs in, the two sales reach
// the server, each once, and selling goes on.
TEST_F(RestoredDay, ADeclinedOfferGoesOnWithTheDefaultSettingsAndSendsTheUnsentSales) {
    TillDriver& till = *m_till;
    till.start(homeEnvironment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    sold(emptyCart);
    till.waitUntil([&] { return serverCount() >= 1; }, 60000, QStringLiteral("the sale on the server"));
    exportBackup();
    m_odoo->stop();
    sold(emptyCart);
    sold(emptyCart);
    ASSERT_EQ(till.endWhenAsked(30000), 0);

    ASSERT_GT(overwriteRootPage(database(), "kv"), 0);
    m_odoo->start();
    till.start(homeEnvironment());
    const Find goOn = Find::showing(t(QStringLiteral("startfail.go_on")));
    till.waitClickable(goOn, 60000);
    till.shot(QStringLiteral("go-on-offered"));
    till.click(goOn);

    logInAgain();
    // What the damaged page took that the till may have owed (the cart under way) is told before selling goes on.
    const Find setAside = Find::showing(t(QStringLiteral("set_aside.title")));
    const auto searchClickable = [&] {
        const std::optional<nlohmann::json> field = till.find(search);
        return field && field->value("clickable", false);
    };
    till.waitUntil([&] { return till.find(setAside).has_value() || searchClickable(); }, 60000,
                   QStringLiteral("the sale screen, or what the damaged page took told"));
    if (till.find(setAside)) {
        till.shot(QStringLiteral("lost-told"));
        till.click(Find::named(QStringLiteral("okButton")));
        till.waitGone(setAside);
    }
    till.waitClickable(search, 60000);
    till.shot(QStringLiteral("gone-on"));
    sold(emptyCart);
    ASSERT_EQ(m_references.size(), 4u);
    expectEachSaleOnceOnTheServer();
}

void RestoredDay::declineTheOffer(bool remember, bool live) {
    TillDriver& till = *m_till;
    till.start(homeEnvironment());
    connectAndOpen(remember);
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    sold(emptyCart);
    till.waitUntil([&] { return serverCount() >= 1; }, 60000, QStringLiteral("the sale on the server"));
    exportBackup();
    m_odoo->stop();
    sold(emptyCart);
    sold(emptyCart);
    // A customer's sale held, on the saved values' page.
    till.click(search);
    till.scan(QString::fromLatin1(kWashingPowder));
    till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 20000, QStringLiteral("a line"));
    till.key(QStringLiteral("F4"));
    till.waitFor(Find::named(QStringLiteral("heldBadge")));
    till.shot(QStringLiteral("two-unsent-one-held"));
    ASSERT_EQ(till.endWhenAsked(30000), 0);

    ASSERT_GT(overwriteRootPage(database(), "kv"), 0);
    if (live) {
        m_odoo->start();
    }
    till.start(homeEnvironment());
    const Find goOn = Find::showing(t(QStringLiteral("startfail.go_on")));
    till.waitClickable(goOn, 60000);
    till.click(goOn);
    if (live) {
        // Nothing to wait for: the saved password signs in at once.
    } else if (!remember) {
        // The one sign-in the till needs: it cannot reach the server, nor work on a point of sale it lost.
        till.waitFor(Find::ofClass(QStringLiteral("ConnectionScreen")), 60000);
        till.waitUntil([&] { return till.logText().contains(QStringLiteral("wait for a sign-in")); }, 60000,
                       QStringLiteral("the log saying the sales wait for a sign-in"));
        till.click(Find::named(QStringLiteral("secret")));
        till.type(QString::fromLatin1(FakeOdoo::password));
        till.key(QStringLiteral("Return"));
    }
    if (!live) {
        till.waitUntil(
            [&] { return till.logText().contains(QStringLiteral("2 unsent sales of POS 1 wait for the server")); },
            60000, QStringLiteral("the log saying the sales wait for the server"));
        till.shot(QStringLiteral("waiting-for-the-server"));
        // The server back, no key pressed: the sales go, and the sign-in goes on to the cashiers.
        m_odoo->start();
    }
    till.waitUntil([&] { return serverCount() >= 3; }, 120000, QStringLiteral("the unsent sales on the server"));
    till.waitUntil(
        [&] {
            const std::optional<nlohmann::json> card =
                till.find(Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Caisse principale")));
            if (card && card->value("clickable", false)) {
                ADD_FAILURE() << "the saved point of sale was asked for again";
                till.clickRect((*card)["visible_rect"]);
            }
            return till.find(Find::ofClass(QStringLiteral("CashierScreen"))).has_value();
        },
        120000, QStringLiteral("the sign-in gone on to the cashiers"));
    till.shot(QStringLiteral("signed-in-again"));
    signInCashier();
    // The held order is kept where its page still reads, else told as lost.
    const Find heldLost = Find::containing(t(QStringLiteral("set_aside.held_sales")).left(40));
    const Find heldKept = Find::named(QStringLiteral("heldBadge"));
    till.waitUntil([&] { return till.find(heldLost).has_value() || till.find(heldKept).has_value(); }, 60000,
                   QStringLiteral("the held order kept or told"));
    till.shot(QStringLiteral("held-order-kept-or-told"));
    if (till.find(heldLost)) {
        till.click(Find::named(QStringLiteral("okButton")));
        till.waitGone(heldLost);
    }
    till.waitClickable(search, 60000);
    sold(emptyCart);
    ASSERT_EQ(m_references.size(), 4u);
    expectEachSaleOnceOnTheServer();
}

// The settings' page damaged after two sales made while the server was away, a sale held, the password kept: the
// start's offer declined with the server still away, the program goes on with the default settings. Nobody signs
// in: once the server answers, the two sales reach it, each once, the sign-in goes on by itself, the held order is
// kept or told, and selling goes on.
TEST_F(RestoredDay, ADeclinedOfferOfflineSendsTheUnsentSalesOnceTheServerAnswers) {
    declineTheOffer(true, false);
}

// The same with the server there when the offer is declined: the saved password signs in at once, the sales go and
// selling goes on, nobody signing in.
TEST_F(RestoredDay, ADeclinedOfferWithThePasswordKeptSignsInAndSendsTheSalesAtOnce) {
    declineTheOffer(true, true);
}

// The same with no password kept: the cashier signs in once, while the server is still away; that sign-in is kept
// for the saved connection, and nothing more is asked once the server answers.
TEST_F(RestoredDay, WithNoPasswordKeptOneSignInWhileTheServerIsAwayIsEnough) {
    declineTheOffer(false, false);
}

// The same damage met once the window is up, the settings never saved: the window offers the backup. Restored, its
// "Quitter maintenant" ends the program, and the next start opens on the restored file.
TEST_F(RestoredDay, TheOfferInTheWindowEndsTheProgramWhenAskedToQuit) {
    TillDriver& till = *m_till;
    till.start(homeEnvironment());
    connectAndOpen();
    sold(till.textOf(total));
    exportBackup();
    ASSERT_EQ(till.endWhenAsked(30000), 0);

    // The start reads no settings; the sign-in meets the damage where the point of sale is saved.
    ASSERT_GT(overwriteRootPage(database(), "kv"), 0);
    till.start(homeEnvironment());
    till.waitFor(Find::ofClass(QStringLiteral("ConnectionScreen")), 60000);
    till.click(Find::named(QStringLiteral("secret")));
    till.type(QString::fromLatin1(FakeOdoo::password));
    till.key(QStringLiteral("Return"));
    const Find restore = Find::showing(t(QStringLiteral("startfail.restore")));
    till.waitClickable(restore, 60000);
    till.shot(QStringLiteral("offered-in-window"));
    till.click(restore);
    const Find quitNow = Find::showing(t(QStringLiteral("db.quit_now")));
    till.waitClickable(quitNow, 60000);
    till.shot(QStringLiteral("quit-now"));
    till.click(quitNow);
    EXPECT_EQ(till.waitForEnd(60000), 0) << till.logText().toStdString();

    till.start(homeEnvironment());
    logInAgain();
    till.waitClickable(search, 60000);
    till.shot(QStringLiteral("restored"));
}

// The report, with two workstations of the point of sale in the real program: A opens the session (login number
// 1) and sells; B signs in (login number 2), sells twice and exports a backup; the server goes away. A sells twice
// offline, then restores B's backup from its database page, which says the backup is another workstation's before
// anything is staged. Restarted, A says so, keeps its own login number and its two unsent sales, and sells twice
// more after its own numbers; B sells twice offline under its own. Back online, the server holds each sale once.
TEST_F(RestoredDay, AnotherWorkstationsBackupIsToldAndGivesNoNumberTwice) {
    TillDriver& till = *m_till;
    till.start(homeEnvironment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    soldUnder(emptyCart, 1);
    till.waitUntil([&] { return serverCount() >= 1; }, 60000, QStringLiteral("A's sale on the server"));
    ASSERT_EQ(till.endWhenAsked(30000), 0);

    useWorkstation(QStringLiteral("B"));
    till.start(homeEnvironment());
    connectToOpenSession();
    configureTill(30);
    soldUnder(emptyCart, 2);
    soldUnder(emptyCart, 2);
    till.waitUntil([&] { return serverCount() >= 3; }, 60000, QStringLiteral("B's sales on the server"));
    exportBackup();
    ASSERT_EQ(till.endWhenAsked(30000), 0);
    m_odoo->stop();

    // A offline: two sales, then B's backup restored from the database page.
    useWorkstation(QStringLiteral("A"));
    till.start(homeEnvironment());
    signInToSell();
    soldUnder(emptyCart, 1);
    soldUnder(emptyCart, 1);
    openSettings(QStringLiteral("settings.tab_database"));
    till.click(Find::named(QStringLiteral("restoreButton")));
    till.waitFor(Find::containing(t(QStringLiteral("db.restore_other")).left(40)), 60000);
    till.shot(QStringLiteral("another-workstations-backup"));
    till.click(Find::named(QStringLiteral("confirmButton")));
    const Find quitNow = Find::showing(t(QStringLiteral("db.quit_now")));
    till.waitClickable(quitNow, 60000);
    till.click(quitNow);
    ASSERT_EQ(till.waitForEnd(60000), 0);

    till.start(homeEnvironment());
    till.waitFor(Find::showing(t(QStringLiteral("notice.restore_other"))), 60000);
    till.shot(QStringLiteral("restored-from-another"));
    till.click(Find::named(QStringLiteral("okButton")));
    signInToSell();
    soldUnder(emptyCart, 1);
    soldUnder(emptyCart, 1);
    ASSERT_EQ(till.endWhenAsked(30000), 0);

    // B, offline too, under its own login number.
    useWorkstation(QStringLiteral("B"));
    till.start(homeEnvironment());
    signInToSell();
    soldUnder(emptyCart, 2);
    soldUnder(emptyCart, 2);
    ASSERT_EQ(m_references.size(), 9u);
    ASSERT_EQ(till.endWhenAsked(30000), 0);

    // The server back: B and A send what waits.
    m_odoo->start();
    till.start(homeEnvironment());
    signInToSell();
    till.waitUntil([&] { return serverCount() >= 5; }, 120000, QStringLiteral("B's unsent sales on the server"));
    ASSERT_EQ(till.endWhenAsked(30000), 0);
    useWorkstation(QStringLiteral("A"));
    till.start(homeEnvironment());
    signInToSell();
    expectEachSaleOnceOnTheServer();
}

// The journal's root page damaged under two unsent sales: the window offers the backup, which the cashier restores.
// The sales made since the backup are read from their pages, whole, and reach the server once each.
TEST_F(RestoredDay, AJournalDamagedAtItsRootLosesNoSaleWholeOnItsPage) {
    TillDriver& till = *m_till;
    till.start(homeEnvironment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    sold(emptyCart);
    till.waitUntil([&] { return serverCount() >= 1; }, 60000, QStringLiteral("the sale on the server"));
    exportBackup();
    sold(emptyCart);
    sold(emptyCart);
    sold(emptyCart);
    till.waitUntil([&] { return serverCount() >= 4; }, 60000, QStringLiteral("four sales on the server"));
    m_odoo->stop();
    sold(emptyCart);
    sold(emptyCart);
    ASSERT_EQ(till.endWhenAsked(30000), 0);

    ASSERT_GT(overwriteRootPage(database(), "orders"), 0);
    size_t whole = 0;
    for (const DatabasePages::Row& row :
         DatabasePages::tableRows(database().toStdString(), [](const std::vector<DatabasePages::Kind>& columns) {
             return columns.size() == 15;
         }).rows) {
        whole += m_references.count(row.values[7].toQString().value_or(QString()));
    }
    ASSERT_EQ(whole, m_references.size()) << "every sale's row is whole on its leaf page";

    // Offline, the cashier signs in on the saved connection: the till meets the damage and offers the backup.
    till.start(homeEnvironment());
    const Find restore = Find::showing(t(QStringLiteral("startfail.restore")));
    bool typed = false;
    bool pin = false;
    till.waitUntil(
        [&] {
            const std::optional<nlohmann::json> offer = till.find(restore);
            if (offer && offer->value("clickable", false)) {
                return true;
            }
            const auto clickable = [&](const Find& what) {
                const std::optional<nlohmann::json> found = till.find(what);
                return found && found->value("clickable", false) ? found : std::nullopt;
            };
            if (!typed && clickable(Find::named(QStringLiteral("secret")))) {
                till.click(Find::named(QStringLiteral("secret")));
                till.type(QString::fromLatin1(FakeOdoo::password));
                till.key(QStringLiteral("Return"));
                typed = true;
            } else if (const auto card = clickable(Find::ofClass(QStringLiteral("TapCard"))
                                                       .withAccessible(QStringLiteral("Caisse principale")))) {
                till.clickRect((*card)["visible_rect"]);
            } else if (!pin &&
                       clickable(
                           Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Yasmine Benali")))) {
                signInCashier();
                pin = true;
            }
            return false;
        },
        120000, QStringLiteral("the backup offered"));
    till.shot(QStringLiteral("journal-damaged"));
    till.click(restore);
    const Find quitNow = Find::showing(t(QStringLiteral("db.quit_now")));
    till.waitClickable(quitNow, 60000);
    till.click(quitNow);
    ASSERT_EQ(till.waitForEnd(60000), 0);

    till.start(homeEnvironment());
    till.waitFor(Find::showing(t(QStringLiteral("notice.restore_carried"))), 60000);
    till.shot(QStringLiteral("carried-from-pages"));
    till.click(Find::named(QStringLiteral("okButton")));
    EXPECT_TRUE(till.logText().contains(QStringLiteral("read from pages its tables no longer reached")));
    signInToSell();
    sold(emptyCart);

    // The server back: every sale once, the two made offline before the damage among them.
    m_odoo->start();
    expectEachSaleOnceOnTheServer();
}

// The stored last number of the report, 2147483646 with five sales in the journal, offline: F9 sells, numbered
// after the journal's highest, and the till tells the damage; back online, each sale reaches the server once.
TEST_F(RestoredDay, AStoredNumberFarBeyondTheJournalIsToldAndOfflineSellingGoesOn) {
    TillDriver& till = *m_till;
    till.start(homeEnvironment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    for (int i = 0; i < 5; ++i) {
        sold(emptyCart);
    }
    till.waitUntil([&] { return serverCount() >= 5; }, 60000, QStringLiteral("five sales on the server"));
    ASSERT_EQ(till.endWhenAsked(30000), 0);
    {
        SqliteConnection file(database().toStdString(), SqliteConnection::Mode::readWrite);
        ASSERT_EQ(file.execute("UPDATE sequences SET last_seq = 2147483646"), 1);
    }
    m_odoo->stop();

    till.start(homeEnvironment());
    signInToSell();
    const QString next = sellOne(emptyCart);
    EXPECT_TRUE(next.endsWith(QStringLiteral("-001-0006"))) << next.toStdString();
    EXPECT_TRUE(m_references.insert(next).second);
    till.waitFor(Find::showing(t(QStringLiteral("set_aside.title"))), 60000);
    till.shot(QStringLiteral("damaged-number-told"));
    till.click(Find::named(QStringLiteral("okButton")));
    EXPECT_TRUE(till.logText().contains(QStringLiteral("is far beyond any number a sale holds")));
    sold(emptyCart);

    m_odoo->start();
    expectEachSaleOnceOnTheServer();
}

}  // namespace
}  // namespace corvel::test
