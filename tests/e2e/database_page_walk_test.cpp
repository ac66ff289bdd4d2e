// The settings' database page walked in the real program, with the server away and back: every action it offers is
// staged, put off and called off, and the settings are left after each, as a cashier does. A wipe with a sale the
// server does not hold says the sale is sent first and is refused while it cannot be; once the server holds it the
// wipe is staged, its restart put off and the settings left (the program aborted there), the stage called off; a
// backup's restore the same; last a wipe and "Quitter maintenant": the next start applies it. The server holds the
// sale once. Run with the program built under the sanitizers, any memory fault ends the walk.

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "data/store/database_maintenance.h"
#include "till_day.h"

namespace corvel::test {
namespace {

class DatabasePageWalk : public TillDay {
protected:
    DatabasePageWalk() : TillDay(QStringLiteral("fr"), QStringLiteral("database-page-walk")) {}

    // Backups go to the documents folder of the program's own home.
    QProcessEnvironment homeEnvironment() const {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("HOME"), m_work.path() + QStringLiteral("/home"));
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        return env;
    }
    QString database() const { return m_work.path() + QStringLiteral("/support/corvel_pos.db"); }
    QString backups() const { return m_work.path() + QStringLiteral("/home/Documents/Corvel POS/Sauvegardes"); }

    // The wipe's question answered with its word.
    void askWipe() {
        m_till->click(Find::named(QStringLiteral("wipeButton")));
        m_till->click(Find::named(QStringLiteral("wipeWord")));
        m_till->type(t(QStringLiteral("db.wipe_word")));
        m_till->click(Find::named(QStringLiteral("confirmButton")));
    }
    // "Annuler" to the restart's question, the settings left and opened again on the page: the stage is there, and
    // called off.
    void putOffTheRestartAndCallItOff(const QString& step) {
        const Find quitNow = Find::showing(t(QStringLiteral("db.quit_now")));
        m_till->waitClickable(quitNow, 60000);
        m_till->shot(step + QStringLiteral("-restart"));
        m_till->click(Find::named(QStringLiteral("cancelButton")));
        m_till->waitGone(quitNow, 20000);
        closeSettings();
        openSettings(QStringLiteral("settings.tab_database"));
        m_till->click(Find::named(QStringLiteral("cancelPending")), 30000);
        m_till->waitUntil([&] { return !DatabaseMaintenance::hasPendingChange(database()); }, 20000,
                          QStringLiteral("the stage called off"));
        m_till->shot(step + QStringLiteral("-called-off"));
        closeSettings();
    }
};

TEST_F(DatabasePageWalk, StagedPutOffCalledOffAndLeftWithoutAFault) {
    TillDriver& till = *m_till;
    till.start(homeEnvironment());
    connectAndOpen();
    configureTill(30);
    const Find total = Find::named(QStringLiteral("totalAmount"));
    const QString emptyCart = till.textOf(total);

    // One sale while the server is away.
    m_odoo->stop();
    static const QRegularExpression journaled(QStringLiteral("Sale Order [0-9-]+ \\([0-9a-f-]+\\) journaled"));
    till.click(Find::named(QStringLiteral("posSearch")));
    till.scan(QString::fromLatin1(kWashingPowder));
    till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 20000, QStringLiteral("a line"));
    till.key(QStringLiteral("F9"));
    till.waitUntil([&] { return till.logText().count(journaled) == 1; }, 60000, QStringLiteral("the sale journaled"));
    till.waitUntil([&] { return till.textOf(total) == emptyCart; }, 60000, QStringLiteral("the cart emptied"));

    // The wipe says the sale goes first, and is refused with its count: nothing is staged.
    openSettings(QStringLiteral("settings.tab_database"));
    till.click(Find::named(QStringLiteral("wipeButton")));
    till.waitFor(Find::showing(t(QStringLiteral("db.wipe_unsynced"), {{QStringLiteral("n"), 1}})), 20000);
    till.shot(QStringLiteral("wipe-with-an-unsent-sale"));
    till.click(Find::named(QStringLiteral("wipeWord")));
    till.type(t(QStringLiteral("db.wipe_word")));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitFor(Find::showing(t(QStringLiteral("db.wipe_refused_unsent"), {{QStringLiteral("n"), 1}})), 60000);
    till.shot(QStringLiteral("wipe-refused"));
    EXPECT_FALSE(DatabaseMaintenance::hasPendingChange(database()));
    closeSettings();

    // The server back: the sale is sent, and the wipe is staged, put off, left and called off.
    m_odoo->start();
    till.waitUntil([&] { return serverOrders().size() == 1; }, 120000, QStringLiteral("the sale on the server"));
    openSettings(QStringLiteral("settings.tab_database"));
    askWipe();
    putOffTheRestartAndCallItOff(QStringLiteral("wipe"));

    // A backup's restore, the same way.
    openSettings(QStringLiteral("settings.tab_database"));
    till.click(Find::named(QStringLiteral("exportButton")));
    till.waitUntil([&] { return !QDir(backups()).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty(); },
                   60000, QStringLiteral("the backup"));
    till.click(Find::named(QStringLiteral("restoreButton")), 30000);
    till.click(Find::named(QStringLiteral("confirmButton")));
    putOffTheRestartAndCallItOff(QStringLiteral("restore"));

    // The wipe, and the restart: the next start opens on an empty database.
    openSettings(QStringLiteral("settings.tab_database"));
    askWipe();
    const Find quitNow = Find::showing(t(QStringLiteral("db.quit_now")));
    till.click(quitNow, 60000);
    ASSERT_EQ(till.waitForEnd(60000), 0);
    till.start(homeEnvironment());
    till.waitUntil([&] { return till.logText().contains(QStringLiteral("Database wiped")); }, 60000,
                   QStringLiteral("the wipe applied"));
    till.shot(QStringLiteral("wiped"));
    EXPECT_FALSE(DatabaseMaintenance::hasPendingChange(database()));
    ASSERT_EQ(till.endWhenAsked(30000), 0);
    EXPECT_EQ(serverOrders().size(), 1u) << "the sale once";
}

}  // namespace
}  // namespace corvel::test
