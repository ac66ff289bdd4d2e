/*
 * Plays the server in synchronisation tests, with no network. A loading call adds its name and
 * arguments to one shared list, then answers with what the test's function for it returns at that
 * moment. The functions start out giving empty answers, so a test replaces just those it needs and
 * may replace them again between two pulls. An image call is the one that can suspend; the others
 * answer without waiting.
 */
#pragma once

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/rpc/corvel_api.h"

namespace corvel::test {

// A module client whose synchronisation answers come from the test's functions; each call is recorded. A function
// that throws makes its call fail with that error. Operations the synchronisation never uses are refused.
class ScriptedApi final : public CorvelApi {
public:
    // method is the server's name for the call, not the C++ one: loadCategoryImages is recorded as
    // pos.category.search_read. The shape of args differs from call to call, as each override
    // builds it.
    struct Call {
        std::string method;
        Json args;
    };

    std::function<Json()> bootstrap = [] { return Json::object(); };
    std::function<std::map<int64_t, QString>(const std::vector<int64_t>&)> categoryImages = [](const auto&) {
        return std::map<int64_t, QString>{};
    };
    // The default is a single empty page, with false as next_offset because nothing follows. A
    // test with several pages answers by offset, for instance next_offset 500 for offset 0 and
    // false for offset 500.
    std::function<Json(int64_t offset, const std::optional<QString>& since)> products = [](int64_t, const auto&) {
        return Json{{"records", Json::array()}, {"total", 0}, {"next_offset", false}, {"server_time", nullptr}};
    };
    std::function<std::vector<int64_t>()> productIds = [] { return std::vector<int64_t>{}; };
    std::function<std::vector<Json>(const std::vector<int64_t>&)> images = [](const auto&) {
        return std::vector<Json>{};
    };
    // How long an image call travels before it is answered; none: answered at once.
    std::function<std::chrono::milliseconds(const std::vector<int64_t>&)> imageTravel;
    // Unlike the default product page, this one carries a server time and has no total.
    std::function<Json(int64_t offset, const std::optional<std::vector<int64_t>>&)> stock = [](int64_t, const auto&) {
        return Json{{"records", Json::array()}, {"next_offset", false}, {"server_time", "2026-03-01 09:30:00"}};
    };
    std::function<std::vector<Json>()> partners = [] { return std::vector<Json>{}; };

    // In the order the calls were made. A call that fails is here too, since its entry is added
    // before its answer is computed.
    std::vector<Call> calls;
    // The entries are copies, so a result kept by a test does not change when later calls are
    // recorded. A name that was not called gives an empty list.
    std::vector<Call> callsOf(const std::string& method) const {
        std::vector<Call> found;
        for (const auto& call : calls) {
            if (call.method == method) {
                found.push_back(call);
            }
        }
        return found;
    }

    QCoro::Task<Json> loadBootstrap(int64_t cfg) override {
        calls.push_back({"load_bootstrap", Json::array({cfg})});
        co_return bootstrap();
    }
    QCoro::Task<std::map<int64_t, QString>> loadCategoryImages(std::vector<int64_t> ids) override {
        calls.push_back({"pos.category.search_read", Json(ids)});
        co_return categoryImages(ids);
    }
    QCoro::Task<Json> loadProducts(int64_t cfg, int64_t offset, std::optional<QString> since) override {
        // A missing since is recorded as false: a first pull for configuration 1 reads [1, 0,
        // false], a later one has the time as text in third place.
        calls.push_back(
            {"load_products", Json::array({cfg, offset, since ? Json(since->toStdString()) : Json(false)})});
        co_return products(offset, since);
    }
    QCoro::Task<std::vector<int64_t>> loadProductIds(int64_t cfg) override {
        calls.push_back({"load_product_ids", Json::array({cfg})});
        co_return productIds();
    }
    QCoro::Task<std::vector<Json>> loadImages(int64_t cfg, std::vector<int64_t> ids) override {
        // Just the ids are recorded, without cfg: args is [7, 9], not [1, [7, 9]].
        calls.push_back({"load_images", Json(ids)});
        // An unset function tests false and skips the wait. The call is recorded before the wait
        // and images runs after it, so a test can observe calls in flight and let a later one be
        // answered first. ids is held by value in the coroutine, so it is still valid after the
        // suspension.
        if (imageTravel) {
            co_await QCoro::sleepFor(imageTravel(ids));
        }
        co_return images(ids);
    }
    QCoro::Task<Json> loadStock(int64_t cfg, int64_t offset, std::optional<std::vector<int64_t>> ids) override {
        // No list becomes false and an empty list becomes [], so the two stay distinct in the
        // record.
        calls.push_back({"load_stock", Json::array({cfg, offset, ids ? Json(*ids) : Json(false)})});
        co_return stock(offset, ids);
    }
    QCoro::Task<std::vector<Json>> loadPartners(int64_t cfg) override {
        calls.push_back({"load_partners", Json::array({cfg})});
        co_return partners();
    }

    // From here on the overrides are plain functions, not coroutines: without a co_return the
    // error leaves the call itself instead of waiting in the task for a co_await.
    QCoro::Task<Json> getServerInfo() override { refuse(); }
    QCoro::Task<std::vector<Json>> listConfigs() override { refuse(); }
    QCoro::Task<int64_t> sessionLogin(int64_t, int64_t) override { refuse(); }
    QCoro::Task<Json> getSessionState(int64_t) override { refuse(); }
    QCoro::Task<Json> openSession(int64_t, std::optional<int64_t>, QString, double) override { refuse(); }
    QCoro::Task<Json> getClosingData(int64_t, int64_t) override { refuse(); }
    QCoro::Task<Json> closeSession(int64_t, int64_t, BankDifferences, std::optional<double>, std::optional<int64_t>,
                                   QString) override {
        refuse();
    }
    QCoro::Task<Json> sessionReport(int64_t, int64_t, bool) override { refuse(); }
    QCoro::Task<Json> cashInOut(int64_t, int64_t, QString, double, QString, std::optional<int64_t>, QString) override {
        refuse();
    }
    QCoro::Task<Json> cashMoveStatus(int64_t, QString) override { refuse(); }
    QCoro::Task<Json> submitOrder(int64_t, Json) override { refuse(); }
    QCoro::Task<Json> createSaleOrder(int64_t, Json, bool) override { refuse(); }
    QCoro::Task<Json> getOrderStatus(int64_t, QString) override { refuse(); }
    QCoro::Task<Json> saleOrderStatus(int64_t, QString) override { refuse(); }
    QCoro::Task<std::vector<Json>> listOrders(int64_t, QString, std::optional<int64_t>) override { refuse(); }
    QCoro::Task<Json> getOrder(int64_t, int64_t) override { refuse(); }
    QCoro::Task<Json> invoiceOrder(int64_t, int64_t, std::optional<int64_t>) override { refuse(); }
    QCoro::Task<Json> resetOrderToDraft(int64_t, int64_t, std::optional<int64_t>) override { refuse(); }
    QCoro::Task<Json> refundOrder(int64_t, int64_t, std::optional<int64_t>, int64_t, QString,
                                  std::optional<RefundLines>, QString) override {
        refuse();
    }
    QCoro::Task<Json> getInvoicePdf(int64_t, int64_t) override { refuse(); }
    QCoro::Task<Json> employeeLogin(int64_t, int64_t, QString) override { refuse(); }
    QCoro::Task<std::vector<Json>> searchPartners(int64_t, QString) override { refuse(); }
    QCoro::Task<Json> createPartner(int64_t, Json, QString) override { refuse(); }
    QCoro::Task<Json> createProduct(int64_t, Json, QString) override { refuse(); }
    QCoro::Task<std::vector<Json>> getLoyaltyBalance(int64_t, int64_t) override { refuse(); }
    QCoro::Task<QStringList> logDeletedLines(int64_t, Json) override { refuse(); }
    QCoro::Task<Json> terminalPaymentStart(int64_t, int64_t, double, QString) override { refuse(); }
    QCoro::Task<Json> terminalPaymentStatus(int64_t, int64_t, QString) override { refuse(); }
    QCoro::Task<Json> terminalPaymentCancel(int64_t, int64_t, QString) override { refuse(); }
    QCoro::Task<std::vector<Json>> terminalPaymentsUnused(int64_t) override { refuse(); }

private:
    // noreturn is what lets the overrides above promise a task and yet have no return statement.
    [[noreturn]] static void refuse() { throw std::logic_error("not scripted"); }
};

}  // namespace corvel::test
