// A page in the middle of the product catalogue damaged between two days, in the real program with the server up:
// the till opens, says the catalogue was emptied and is being fetched again, fetches it with no automatic
// synchronisation set, and the next scan sells. The sale left on screen at the stop comes back whole once the
// products are fetched: restored before, it would have lost every line.

#include <QDir>

#include "support/damaged_page.h"
#include "till_day.h"

namespace corvel::test {
namespace {

class DamagedCatalogue : public TillDay {
protected:
    DamagedCatalogue() : TillDay(QStringLiteral("fr"), QStringLiteral("damaged-catalogue")) {}
};

TEST_F(DamagedCatalogue, AMiddlePageOfTheProductsIsPulledAgainAndTheScanSells) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
    const QString emptyCart = till.textOf(total);
    till.click(search);
    till.scan(QString::fromLatin1(kWashingPowder));
    till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 20000, QStringLiteral("the line left on screen"));
    const QString leftOnScreen = till.textOf(total);
    ASSERT_EQ(till.endWhenAsked(15000), 0);

    ASSERT_GT(overwriteMiddlePage(m_work.path() + QStringLiteral("/support/corvel_pos.db"), "products"), 0);
    const qsizetype runStart = till.logText().size();
    till.start(environment());
    logInAgain();

    // Told as it is: emptied, and being fetched again now.
    const QString told = t(QStringLiteral("set_aside.emptied_products")).section(QLatin1Char(';'), 0, 0);
    till.waitFor(Find::containing(told), 60000);
    till.shot(QStringLiteral("told"));
    till.click(Find::named(QStringLiteral("okButton")));
    till.waitUntil(
        [&] {
            const QString log = till.logText().mid(runStart);
            const qsizetype pull = log.indexOf(QStringLiteral("Emptied cache tables: synchronizing POS 1"));
            return pull >= 0 && log.indexOf(QStringLiteral("Synchronization of POS 1 completed"), pull) > pull;
        },
        120000, QStringLiteral("the catalogue pulled again"));
    const QString log = till.logText().mid(runStart);
    EXPECT_TRUE(log.contains(QStringLiteral("Damaged cache table emptied: products"))) << log.toStdString();

    till.waitUntil([&] { return till.textOf(total) == leftOnScreen; }, 20000,
                   QStringLiteral("the sale left on screen"));
    const size_t before = serverOrders().size();
    till.click(search);
    till.scan(QString::fromLatin1(kWashingPowder));
    till.waitUntil([&] { return till.textOf(total) != leftOnScreen; }, 20000, QStringLiteral("the scanned line"));
    till.shot(QStringLiteral("scanned"));
    till.key(QStringLiteral("F9"));
    till.waitUntil([&] { return serverOrders().size() > before; }, 60000, QStringLiteral("the sale at the server"));
    till.shot(QStringLiteral("sold"));
}

}  // namespace
}  // namespace corvel::test
