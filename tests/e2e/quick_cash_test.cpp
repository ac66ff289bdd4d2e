// Twenty one-key cash sales (F9) in a row in the real program, driven by real X input: each ends on the receipt
// screen's "New sale", and every other one is followed by a change of theme, zoom or language. The program stays
// up and the server holds each sale once.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <set>

#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "private_cups.h"
#include "till_driver.h"
#include "virtual_display.h"

namespace corvel::test {
namespace {

using nlohmann::json;

// EAN-13 codes of the demonstration data set: "Lessive au citron 9" and "Biscuits léger 10".
constexpr const char* kProducts[] = {"6110000000093", "6110000000109"};

// Runs the real program against a private display, print server and fake server, and drives it as
// a cashier would. connectAndOpen takes a fresh start as far as the sale screen; openSettings and
// closeSettings then work as a pair from that screen. m_arabic and m_dark mirror what the program
// currently shows: changeSetting flips them, and t() reads m_arabic to look up labels in the
// language on screen.
class QuickCashSales : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_display.started()) << m_display.error().toStdString();
        ASSERT_TRUE(m_cups.started()) << m_cups.error().toStdString();
        ASSERT_TRUE(m_cups.addQueue(PrivateCups::rawQueue));
        FakeOdooOptions options;
        options.size = 40;
        options.extraArgs = {QStringLiteral("--no-session"), QStringLiteral("--every-config")};
        m_odoo = std::make_unique<FakeOdoo>(options);
        m_odoo->start();
        const QString shots = QStringLiteral(CORVEL_BINARY_DIR) + QStringLiteral("/e2e-screenshots/quick-cash");
        QDir(shots).removeRecursively();
        m_till = std::make_unique<TillDriver>(m_display, m_work.path(), shots);
    }

    // m_till is still null when an assertion in SetUp returned early, for example because the
    // display did not start.
    void TearDown() override {
        if (m_till) {
            m_till->stop();
        }
    }

    QString t(const QString& key) const { return (m_arabic ? m_ar : m_fr).t(key); }

    // The program's data goes into the temporary folder, so each run begins unconnected, on the
    // ConnectionScreen that connectAndOpen waits for.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVEL_SUPPORT_DIR"), m_work.path() + QStringLiteral("/support"));
        env.insert(QStringLiteral("CORVEL_ALLOWED_DOMAIN"), QStringLiteral("localhost"));
        env.insert(QStringLiteral("CORVEL_CA_FILE"), FakeOdoo::caFile());
        env.insert(QStringLiteral("CUPS_SERVER"), m_cups.server());
        return env;
    }

    void connectAndOpen();
    void openSettings(const QString& tabKey);
    void closeSettings();
    void changeSetting(int change);

    // Members are destroyed in reverse order: the driver goes first, then the server, the print
    // server and the display it used, and the folder last.
    QTemporaryDir m_work;
    VirtualDisplay m_display;
    PrivateCups m_cups;
    std::unique_ptr<FakeOdoo> m_odoo;
    std::unique_ptr<TillDriver> m_till;
    S m_fr{QStringLiteral("fr")};
    S m_ar{QStringLiteral("ar")};
    bool m_arabic = false;
    bool m_dark = false;
};

void QuickCashSales::connectAndOpen() {
    TillDriver& till = *m_till;
    till.waitFor(Find::ofClass(QStringLiteral("ConnectionScreen")), 30000);
    // Finds an input by its position among the QLineEdit widgets. The list is read again on each
    // call, because the screen may change between two clicks, and the rectangle is returned as a
    // copy, so it outlives the local array. An index past the last field throws.
    const auto field = [&](size_t index) {
        json edits = json::array();
        for (const json& widget : till.widgets()) {
            if (widget["class"] == "QLineEdit") {
                edits.push_back(widget);
            }
        }
        return edits.at(index)["visible_rect"];
    };
    till.clickRect(field(0));
    till.type(QStringLiteral("localhost"));
    till.clickRect(field(1));
    till.type(QString::fromLatin1(FakeOdoo::db));
    till.clickRect(field(2));
    till.type(QString::fromLatin1(FakeOdoo::login));
    // The password method is chosen before the fourth field is looked up, since field(3) counts
    // the inputs present at that moment.
    till.click(Find::ofClass(QStringLiteral("QPushButton")).withText(t(QStringLiteral("conn.method_password"))));
    till.clickRect(field(3));
    till.type(QString::fromLatin1(FakeOdoo::password));
    till.key(QStringLiteral("Return"));
    till.waitFor(Find::ofClass(QStringLiteral("ConfigSelectScreen")), 30000);
    till.click(Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Caisse principale")));
    till.waitFor(Find::ofClass(QStringLiteral("CashierScreen")), 60000);
    till.click(Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Yasmine Benali")));
    till.waitFor(Find::named(QStringLiteral("pinDialog")));
    for (const char digit : {'1', '2', '3', '4'}) {
        till.click(Find::named(QStringLiteral("key_") + QLatin1Char(digit)));
    }
    till.click(Find::named(QStringLiteral("okButton")));
    till.waitFor(Find::ofClass(QStringLiteral("SessionScreen")), 30000);
    till.click(Find::ofClass(QStringLiteral("QLineEdit")));
    till.type(QStringLiteral("500"));
    till.click(Find::ofClass(QStringLiteral("QPushButton")).withTextPart(t(QStringLiteral("session.open"))));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitFor(Find::named(QStringLiteral("posSearch")), 30000);
}

// Both labels go through t(), so m_arabic must already match the language shown or the menu entry
// is not found.
void QuickCashSales::openSettings(const QString& tabKey) {
    TillDriver& till = *m_till;
    till.click(Find::named(QStringLiteral("mainMenu")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("settings.title")));
    till.clickItem(Find::named(QStringLiteral("settingsTabs")), t(tabKey));
}

void QuickCashSales::closeSettings() {
    m_till->click(Find::named(QStringLiteral("back")));
    m_till->waitFor(Find::named(QStringLiteral("posSearch")));
}

// The theme, the zoom or the language, in turn.
void QuickCashSales::changeSetting(int change) {
    // The test passes 0 to 9: the theme changes at 0, 3, 6 and 9, the zoom at 1, 4 and 7, and the
    // language at 2, 5 and 8. The run therefore ends in Arabic, with the theme back where it
    // began.
    TillDriver& till = *m_till;
    const Find pages = Find::named(QStringLiteral("settingsPages"));
    switch (change % 3) {
        case 0: {
            openSettings(QStringLiteral("settings.tab_interface"));
            const Find dark = Find::named(QStringLiteral("darkMode"));
            till.scrollTo(dark, pages);
            till.click(dark);
            m_dark = !m_dark;
            // The fallback is the old state, so a switch that is missing or reports no "checked"
            // value keeps the wait going instead of passing it.
            till.waitUntil([&] { return till.find(dark).value_or(json::object()).value("checked", !m_dark) == m_dark; },
                           10000, QStringLiteral("the theme"));
            closeSettings();
            break;
        }
        case 1:
            // The zoom of the sale screen's own keys, in and back out over two turns.
            till.key((change / 3) % 2 == 0 ? QStringLiteral("ctrl+equal") : QStringLiteral("ctrl+minus"));
            break;
        default: {
            openSettings(QStringLiteral("settings.tab_interface"));
            const Find language = Find::named(QStringLiteral("language"));
            till.scrollTo(language, pages);
            till.click(language);
            // Each language is listed under its own name whatever the current one is, so these two
            // are literals and not looked up with t().
            till.clickItem(Find::ofClass(QStringLiteral("QComboBoxListView")),
                           m_arabic ? QStringLiteral("Français") : QStringLiteral("العربية"));
            m_arabic = !m_arabic;
            // The layout direction shows that the switch took effect: right to left for Arabic,
            // left to right for French. A missing value counts as not switched yet.
            till.waitUntil([&] { return till.windows().value("right_to_left", !m_arabic) == m_arabic; }, 10000,
                           QStringLiteral("the language"));
            closeSettings();
            break;
        }
    }
    till.waitFor(Find::named(QStringLiteral("posSearch")));
}

TEST_F(QuickCashSales, TwentyF9SalesBetweenNewSalesAndSettingsChanges) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();

    // A keyboard-wedge scanner through xdotool on a busy machine: the longest gap a burst may have. Each sale ends
    // on the receipt screen.
    openSettings(QStringLiteral("settings.tab_pos"));
    till.scrollTo(Find::named(QStringLiteral("scannerDelay")), Find::named(QStringLiteral("settingsPages")));
    till.click(Find::named(QStringLiteral("scannerDelay")));
    // End moves the focused control to its last value, and the wait for "150 ms" proves that the
    // change was taken.
    till.key(QStringLiteral("End"));
    till.waitFor(Find::showing(QStringLiteral("150 ms")));
    till.clickItem(Find::named(QStringLiteral("settingsTabs")), t(QStringLiteral("settings.tab_printing")));
    const Find askAfterSale =
        Find::ofClass(QStringLiteral("ToggleSwitch")).withAccessible(t(QStringLiteral("print.ask_after_sale")));
    till.scrollTo(askAfterSale, Find::named(QStringLiteral("settingsPages")));
    till.click(askAfterSale);
    closeSettings();

    // These are found by object name, not by label, so they stay valid after the language changes.
    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
    const Find receipt = Find::named(QStringLiteral("receiptScreen"));
    const Find newSale = Find::named(QStringLiteral("newSale"));
    constexpr int kSales = 20;
    for (int sale = 0; sale < kSales; ++sale) {
        SCOPED_TRACE(sale);
        till.click(search);
        // Read again for each sale, because a change of language may alter how the empty total is
        // written.
        const QString emptyCart = till.textOf(total);
        till.scan(QString::fromLatin1(kProducts[sale % 2]));
        till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 10000, QStringLiteral("a line in the cart"));
        till.key(QStringLiteral("F9"));
        till.waitFor(receipt, 30000);
        // The receipt screen can be up before the sale is confirmed; the button becoming enabled
        // is what marks the confirmation.
        till.waitUntil([&] { return till.find(newSale).value_or(json::object()).value("enabled", false); }, 30000,
                       QStringLiteral("the sale confirmed"));
        till.click(newSale);
        // Without this wait, the next turn could take the old receipt screen for its own.
        till.waitGone(receipt);
        till.waitFor(search);
        // Sales 1, 3, 5 and so on up to 19 give changes 0, 1, 2 and so on up to 9.
        if (sale % 2 == 1) {
            changeSetting(sale / 2);
        }
        ASSERT_TRUE(till.running()) << "the program ended after sale " << sale + 1;
    }
    till.shot(QStringLiteral("after-twenty-sales"));

    // The limit is above the twenty sales expected, so extra orders show in the count instead of
    // being cut off.
    const FakeJson reply = m_odoo->executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 50}});
    ASSERT_TRUE(reply.contains("result") && reply["result"].is_array()) << reply.dump();
    std::set<std::string> references;
    for (const FakeJson& order : reply["result"]) {
        // An order without a reference is entered as its whole text, so it still counts.
        references.insert(order.value("pos_reference", order.dump()));
    }
    // Both counts are needed: twenty orders with one reference repeated would pass the first and
    // give 19 in the second.
    EXPECT_EQ(reply["result"].size(), static_cast<size_t>(kSales));
    EXPECT_EQ(references.size(), static_cast<size_t>(kSales));
    EXPECT_TRUE(till.running());
    EXPECT_FALSE(till.logText().contains(QStringLiteral(" ERROR "))) << till.logText().toStdString();
}

}  // namespace
}  // namespace corvel::test
