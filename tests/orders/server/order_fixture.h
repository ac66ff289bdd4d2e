#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "data/models/pos_bootstrap.h"
#include "data/models/product.h"
#include "data/orders/order_service.h"
#include "data/rpc/corvel_api.h"
#include "data/store/sqlite_store.h"
#include "domain/pos/cart_calculator.h"
#include "fake_odoo_fixture.h"
#include "rpc/rpc_test_support.h"
#include "store/store_fixture.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace corvel::test {

// A till selling on point of sale 1 of the fake server: its products, an open session and a login number.
class Till {
public:
    Till(std::shared_ptr<CorvelApi> api, Json bootstrap) : m_api(std::move(api)), m_boot(std::move(bootstrap)) {
        const Json page = runTask(m_api->loadProducts(1, 0, std::nullopt));
        // Plain products taxed at one included rate, so that the server prices them as the till does.
        for (const Json& record : page["records"]) {
            if (record["taxes_id"] == Json::array({1}) && record["is_combo"] != true && record["to_weight"] != true) {
                m_products.emplace_back(record);
            }
        }
        m_session.emplace(*m_boot.session());
        m_loginNumber = runTask(m_api->sessionLogin(1, m_session->id()));
    }

    const PosBootstrap& boot() const { return m_boot; }
    const SessionInfo& session() const { return *m_session; }
    int64_t loginNumber() const { return m_loginNumber; }
    const std::vector<Product>& products() const { return m_products; }

    // A sale of `lineCount` products paid by bank card (method 2) for the exact total; `salt` varies the products.
    CheckoutRequest sale(int lineCount = 2, int salt = 0, std::optional<PosBootstrap> boot = std::nullopt) const {
        const PosBootstrap& used = boot ? *boot : m_boot;
        Cart cart(used.config().pricelistId());
        for (int i = 0; i < lineCount; ++i) {
            cart.add(m_products[static_cast<size_t>(salt + i) % m_products.size()], false, 1 + i % 2);
        }
        const CartCalculator calculator(used);
        CartTotals totals = calculator.compute(cart);
        std::vector<PaymentLine> payments{PaymentLine(used.paymentMethods()[1], totals.total)};
        return CheckoutRequest{used, *m_session, m_loginNumber, std::move(cart), std::move(totals), std::move(payments),
                               0.0,  "Karim",    "Till 1",      std::nullopt};
    }

    // The bootstrap with configuration members replaced.
    PosBootstrap withConfig(const Json& changes) const {
        Json raw = m_boot.raw();
        for (const auto& [key, value] : changes.items()) {
            raw["config"][key] = value;
        }
        return PosBootstrap(raw);
    }

private:
    std::shared_ptr<CorvelApi> m_api;
    PosBootstrap m_boot;
    std::optional<SessionInfo> m_session;
    int64_t m_loginNumber = 0;
    std::vector<Product> m_products;
};

inline std::shared_ptr<CorvelApi> connectTo(Logger& log) {
    return runTask(CorvelApi::connect(clientFor(log), OdooCredentials(QUrl("https://localhost"), FakeOdoo::db,
                                                                      FakeOdoo::login, FakeOdoo::password)))
        .api;
}

class OrderServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_odoo.start();
        m_store = runTask(SqliteStore::open(dbPath()));
        m_api = connectTo(m_log);
        m_till.emplace(m_api, runTask(m_api->loadBootstrap(1)));
        m_service = std::make_unique<OrderService>(*m_store, m_log, m_clock);
        m_service->setApi(m_api);
        QObject::connect(m_service.get(), &OrderService::changes, [this] { ++m_changes; });
    }

    // The till and the server priced every sale alike.
    void TearDown() override {
        if (m_odoo.isRunning()) {
            EXPECT_EQ(m_odoo.pricingMismatches(), corvel::test::FakeJson::array());
        }
    }

    QString dbPath() const { return m_dir.filePath("corvel_pos.db"); }
    // Each sale a second after the one before, so the journal's order is the order of the test.
    SaleOutcome sell(CheckoutRequest request, bool online = true) {
        m_clock.advanceMs(1000);
        return runTask(m_service->checkout(std::move(request), online));
    }
    PendingOrder row(const QString& uuid) { return *await(m_store->getOrder(uuid)); }
    // The uuids of the orders the server received, in order.
    std::vector<std::string> submitted() {
        std::vector<std::string> uuids;
        for (const auto& call : m_odoo.requests("submit_order")) {
            uuids.push_back(call["args"][1]["uuid"]);
        }
        return uuids;
    }
    void processEvents() { QCoreApplication::processEvents(); }

    QTemporaryDir m_dir;
    FakeOdoo m_odoo;
    RecordingLogger m_log;
    ManualClock m_clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<SqliteStore> m_store;
    std::shared_ptr<CorvelApi> m_api;
    std::optional<Till> m_till;
    std::unique_ptr<OrderService> m_service;
    int m_changes = 0;
};

}  // namespace corvel::test
