// A day restored from an older backup in the real program, through the start's own "Restaurer et redémarrer": two
// sales sent, a backup, a third sent, two made while the server was away, the settings' page damaged; the backup
// restored with the server still away, two more sales, the server back. The server holds each sale once and no
// reference twice: the sales made since the backup were carried over, and numbering went on after them.

#include <QRegularExpression>
#include <map>
#include <set>

#include "support/damaged_page.h"
#include "till_day.h"

namespace corvel::test {
namespace {

using nlohmann::json;

class RestoredDay : public TillDay {
protected:
    RestoredDay() : TillDay(QStringLiteral("fr"), QStringLiteral("restored-day")) {}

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
    size_t serverCount() { return serverOrders().size(); }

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

TEST_F(RestoredDay, ARestoredBackupKeepsEverySaleOnceAndEveryNumberOnce) {
    TillDriver& till = *m_till;
    till.start(homeEnvironment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    std::set<QString> references;
    const auto sold = [&](const QString& reference) {
        EXPECT_TRUE(references.insert(reference).second) << reference.toStdString() << " given twice";
    };

    // Two sales sent, then a backup from the settings, under the same login number.
    sold(sellOne(emptyCart));
    sold(sellOne(emptyCart));
    till.waitUntil([&] { return serverCount() >= 2; }, 60000, QStringLiteral("two sales on the server"));
    openSettings(QStringLiteral("settings.tab_database"));
    till.click(Find::named(QStringLiteral("exportButton")));
    till.waitUntil([&] { return !QDir(backups()).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty(); },
                   60000, QStringLiteral("the backup"));
    till.shot(QStringLiteral("backup"));
    closeSettings();

    // A third sent, two more while the server is away.
    sold(sellOne(emptyCart));
    till.waitUntil([&] { return serverCount() >= 3; }, 60000, QStringLiteral("the third sale on the server"));
    m_odoo->stop();
    sold(sellOne(emptyCart));
    sold(sellOne(emptyCart));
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
    sold(sellOne(emptyCart));
    sold(sellOne(emptyCart));
    ASSERT_EQ(references.size(), 7u);

    // The server back: every sale once, no reference twice.
    m_odoo->start();
    till.waitUntil([&] { return serverCount() >= 7; }, 120000, QStringLiteral("the seven sales on the server"));
    till.shot(QStringLiteral("all-sent"));
    const json orders = serverOrders();
    EXPECT_EQ(orders.size(), 7u);
    std::map<std::string, int> onServer;
    for (const json& order : orders) {
        ++onServer[order.value("pos_reference", order.dump())];
    }
    for (const QString& reference : references) {
        EXPECT_EQ(onServer[reference.toStdString()], 1) << reference.toStdString();
    }
    EXPECT_EQ(onServer.size(), 7u) << "a reference recorded twice";
}

}  // namespace
}  // namespace corvel::test
