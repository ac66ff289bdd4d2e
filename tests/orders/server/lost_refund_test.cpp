// A refund in doubt whose mark a damaged page of the saved values took, against the fake server over TLS: nothing
// on the till says whether the server made it, so the sale is refunded again only once the server's record of it,
// read then, leaves what is asked; never while the lost refund may still run there.

#include <gtest/gtest.h>

#include "core/app_exception.h"
#include "data/orders/refund_service.h"
#include "order_fixture.h"
#include "support/damaged_page.h"

namespace corvel::test {
namespace {

class LostRefundTest : public OrderServerTest {
protected:
    // A paid sale of two lines (one of each product, then two of the next) on the server; its record.
    Json soldOrder(int salt) {
        const SaleOutcome outcome = sell(m_till->sale(2, salt));
        EXPECT_EQ(outcome.state, SaleState::confirmed);
        return runTask(m_api->getOrder(1, (*outcome.order.result)["id"].get<int64_t>()));
    }

    static RefundRequest requestFor(const Json& order, std::optional<CorvelApi::RefundLines> lines) {
        RefundRequest request;
        request.configId = 1;
        request.orderId = order["id"].get<int64_t>();
        request.orderName = QString::fromStdString(order["name"].get<std::string>());
        request.paymentMethodId = 2;
        request.lines = std::move(lines);
        return request;
    }

    // The code the refund was refused with; empty when it was asked of the server.
    QString refused(RefundService& service, const RefundRequest& request, ServerAct::State* state = nullptr) {
        try {
            const RefundOutcome outcome = runTask(service.refund(m_api, request));
            if (state) {
                *state = outcome.act.state;
            }
            return QString();
        } catch (const AppException& e) {
            return e.code();
        }
    }

    // The till's file closed, its saved values' page and their index damaged, and the values made anew from what
    // is left, as a start does once the cashier goes on.
    void damageTheSavedValues() {
        m_service.reset();
        m_store.reset();
        overwriteRootPage(dbPath(), "kv");
        overwriteIndexRoot(dbPath(), "sqlite_autoindex_kv_1");
        m_store = runTask(SqliteStore::open(dbPath()));
        const ValuesSalvage::Result salvaged = await(m_store->salvageValues());
        ASSERT_TRUE(salvaged.remade);
        ASSERT_TRUE(salvaged.debtsLost);
    }
};

TEST_F(LostRefundTest, ASaleWhoseRefundInDoubtWasLostIsRefundedOnlyWithinWhatTheServerLeaves) {
    const Json whole = soldOrder(0);
    const Json partial = soldOrder(3);
    const Json untouched = soldOrder(6);
    const Json& twoOf = partial["lines"][1];
    ASSERT_EQ(twoOf["qty"].get<double>(), 2.0);
    const int64_t lineId = twoOf["id"].get<int64_t>();
    {
        // Made by the server, the answers lost: the refunds stay in doubt, their marks on the saved values' page.
        RefundService service(*m_store, m_log, m_clock);
        m_odoo.setFault({{"method", "refund_order"}, {"kind", "close_after"}, {"times", 2}});
        m_odoo.setFault({{"method", "get_order_status"}, {"kind", "close"}});
        EXPECT_TRUE(refused(service, requestFor(whole, std::nullopt)).isEmpty());
        EXPECT_TRUE(refused(service, requestFor(partial, CorvelApi::RefundLines{{lineId, 1.0}})).isEmpty());
        m_odoo.clearFaults();
    }
    ASSERT_NO_FATAL_FAILURE(damageTheSavedValues());
    RefundService service(*m_store, m_log, m_clock);

    // While the lost refunds may still run on the server, no sale of the point of sale is refunded.
    EXPECT_EQ(refused(service, requestFor(untouched, std::nullopt)), QStringLiteral("REFUND_DOUBT_LOST_RUNNING"));
    m_clock.advanceMs(RefundService::kMayRunMs + 1000);

    const struct Case {
        const char* name;
        const Json& order;
        std::optional<CorvelApi::RefundLines> lines;
        const char* refusal;  // empty: asked of the server, and done
    } cases[] = {
        {"the whole sale again, the server made the lost refund", whole, std::nullopt, "REFUND_DOUBT_LOST_REFUNDED"},
        {"what the lost refund left of a line", partial, CorvelApi::RefundLines{{lineId, 1.0}}, ""},
        {"that line once more, nothing left of it", partial, CorvelApi::RefundLines{{lineId, 1.0}},
         "REFUND_DOUBT_LOST_REFUNDED"},
        {"a sale no lost refund touched", untouched, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerAct::State state = ServerAct::State::maybe;
        EXPECT_EQ(refused(service, requestFor(c.order, c.lines), &state), QString::fromLatin1(c.refusal));
        if (!*c.refusal) {
            EXPECT_EQ(state, ServerAct::State::done);
        }
    }
    // Each sale refunded at most what it sold: once whole, the line twice in all, the untouched one once.
    int refunds = 0;
    const FakeJson state = m_odoo.control({{"action", "state"}})["state"];
    for (const FakeJson& order : state["orders"]) {
        refunds += order.value("refunded_order_id", FakeJson()).is_number_integer() ? 1 : 0;
    }
    EXPECT_EQ(refunds, 4);
    const Json after = runTask(m_api->getOrder(1, partial["id"].get<int64_t>()));
    EXPECT_EQ(after["lines"][1]["refunded_qty"].get<double>(), 2.0);

    // Offline, the server's record cannot be read: the refund is refused, never sent on trust.
    m_odoo.kill();
    EXPECT_FALSE(refused(service, requestFor(untouched, std::nullopt)).isEmpty());
}

}  // namespace
}  // namespace corvel::test
