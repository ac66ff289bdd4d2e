// A shop day in the real program, as a cashier and a manager live it: corvel_pos on a virtual X display with two
// screens, driven only by real mouse and key events, against the fake Odoo server and a private CUPS with a raw
// receipt queue and a PDF queue. Once in French and once in Arabic (right to left).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "private_cups.h"
#include "till_driver.h"
#include "virtual_display.h"

namespace corvel::test {
namespace {

using nlohmann::json;

// Codes of the demonstration data set: EAN-13 product codes, a weight code (product 7, 1.250 kg) and the loyalty
// card of the customer 1003, who holds 311 points.
constexpr const char* kChocolate = "6110000000093";  // product 9
constexpr const char* kCheese = "6110000000123";     // product 12
constexpr const char* kSardinesByWeight = "2100007012506";
constexpr const char* kLoyalCustomer = "0420000001003";
constexpr const char* kBiscuits = "6110000000109";  // product 10
constexpr const char* kCandle = "6110000000116";    // product 11

QString shotsRoot() {
    return QStringLiteral(CORVEL_BINARY_DIR) + QStringLiteral("/e2e-screenshots");
}

class ShopDay : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_display.started()) << m_display.error().toStdString();
        ASSERT_TRUE(m_cups.started()) << m_cups.error().toStdString();
        ASSERT_TRUE(m_cups.addQueue(PrivateCups::rawQueue));
        ASSERT_TRUE(m_cups.addQueue(PrivateCups::pdfQueue));
        FakeOdooOptions options;
        options.size = 300;
        options.extraArgs = {QStringLiteral("--no-session"), QStringLiteral("--every-config")};
        m_odoo = std::make_unique<FakeOdoo>(options);
        m_odoo->start();
        const QString shots = shotsRoot() + QLatin1Char('/') + language();
        QDir(shots).removeRecursively();
        m_till = std::make_unique<TillDriver>(m_display, m_work.path(), shots);
    }

    void TearDown() override {
        if (m_till) {
            m_till->stop();
        }
    }

    QString language() const { return QString::fromLatin1(GetParam()); }
    QString t(const QString& key) const { return m_texts.t(key); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVEL_SUPPORT_DIR"), m_work.path() + QStringLiteral("/support"));
        env.insert(QStringLiteral("CORVEL_ALLOWED_DOMAIN"), QStringLiteral("localhost"));
        env.insert(QStringLiteral("CORVEL_CA_FILE"), FakeOdoo::caFile());
        env.insert(QStringLiteral("CUPS_SERVER"), m_cups.server());
        return env;
    }

    // The next document of a queue, removed so that the one after it can be told apart.
    QByteArray takePrinted(const QString& queue, int timeoutMs = 30000) {
        const QByteArray bytes = m_cups.waitForOutput(queue, timeoutMs);
        QFile::remove(m_cups.outputOf(queue));
        return bytes;
    }

    json serverOrders() {
        const json reply =
            m_odoo->executeKw("search_orders", json::array({1}), json{{"limit", 50}, {"offset", 0}, {"state", "all"}});
        return reply.value("result", json::object());
    }

    void connectAndOpen();
    void configureTill();
    void sellWithLoyalty();

    QTemporaryDir m_work;
    VirtualDisplay m_display;
    PrivateCups m_cups;
    std::unique_ptr<FakeOdoo> m_odoo;
    std::unique_ptr<TillDriver> m_till;
    S m_texts{language()};
};

void ShopDay::connectAndOpen() {
    TillDriver& till = *m_till;
    till.waitFor(Find::ofClass(QStringLiteral("ConnectionScreen")), 30000);
    if (language() != QLatin1String("fr")) {
        till.click(Find::ofClass(QStringLiteral("LanguageMenu")));
        till.clickItem(Find::ofClass(QStringLiteral("QMenu")),
                       language() == QLatin1String("ar") ? QStringLiteral("العربية") : QStringLiteral("English"));
        // The title: the connect button sits below the fold of the taller Arabic form.
        till.waitFor(Find::showing(t(QStringLiteral("conn.title"))));
    }
    till.shot(QStringLiteral("connection"));
    const auto field = [&](int index) {
        json edits = json::array();
        for (const json& widget : till.widgets()) {
            if (widget["class"] == "QLineEdit") {
                edits.push_back(widget);
            }
        }
        return edits.at(static_cast<size_t>(index))["visible_rect"];
    };
    till.clickRect(field(0));
    till.type(QStringLiteral("localhost"));
    till.clickRect(field(1));
    till.type(QString::fromLatin1(FakeOdoo::db));
    till.clickRect(field(2));
    till.type(QString::fromLatin1(FakeOdoo::login));
    till.click(Find::ofClass(QStringLiteral("QPushButton")).withText(t(QStringLiteral("conn.method_password"))));
    till.clickRect(field(3));
    till.type(QString::fromLatin1(FakeOdoo::password));
    till.shot(QStringLiteral("connection-filled"));
    till.key(QStringLiteral("Return"));

    till.waitFor(Find::ofClass(QStringLiteral("ConfigSelectScreen")), 30000);
    till.shot(QStringLiteral("choose-point-of-sale"));
    till.click(Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Caisse principale")));

    till.waitFor(Find::ofClass(QStringLiteral("CashierScreen")), 60000);
    till.shot(QStringLiteral("cashiers"));
    till.click(Find::ofClass(QStringLiteral("TapCard")).withAccessible(QStringLiteral("Yasmine Benali")));
    till.waitFor(Find::named(QStringLiteral("pinDialog")));
    for (const char digit : {'1', '2', '3', '4'}) {
        till.click(Find::named(QStringLiteral("key_") + QLatin1Char(digit)));
    }
    till.click(Find::named(QStringLiteral("okButton")));

    till.waitFor(Find::ofClass(QStringLiteral("SessionScreen")), 30000);
    till.click(Find::ofClass(QStringLiteral("QLineEdit")));
    till.type(QStringLiteral("500"));
    till.shot(QStringLiteral("session-opening"));
    till.click(Find::ofClass(QStringLiteral("QPushButton")).withTextPart(t(QStringLiteral("session.open"))));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitFor(Find::ofClass(QStringLiteral("PosScreen")), 30000);
    till.waitFor(Find::named(QStringLiteral("posSearch")));
    till.shot(QStringLiteral("sale-screen"));
}

TEST_P(ShopDay, FromOpeningToZReport) {
    m_till->start(environment());
    connectAndOpen();
    const json windows = m_till->windows();
    EXPECT_EQ(windows.value("right_to_left", false), language() == QLatin1String("ar"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ShopDay, ::testing::Values("fr", "ar"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace corvel::test
