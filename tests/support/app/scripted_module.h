#pragma once

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app_exception.h"
#include "data/rpc/corvel_api.h"
#include "state/app_services.h"

namespace corvel::test {

// A module client whose answers the test scripts per operation, named by the module's method ("list_configs",
// "get_session_state", ...; "connect" for signing in, "pos.category.search_read" for category images). Each
// operation plays its steps in order and repeats the last one; a step answers a JSON value or fails, optionally
// after a delay. Every call is logged with its arguments. An operation without a script fails with
// std::logic_error, so a test notices any call it did not expect.
//
//   auto module = std::make_shared<ScriptedModule>();
//   module->answer("list_configs", Json::array({{{"id", 1}, {"name", "Caisse"}, {"desktop_enabled", true}}}));
//   module->fail("get_server_info", AppException(ErrorCode::network, "down", true));
//   ... AppServicesOptions{.connectModule = module->connector()} ...
//   EXPECT_EQ(module->count("list_configs"), 1);
class ScriptedModule : public CorvelApi, public std::enable_shared_from_this<ScriptedModule> {
public:
    struct Call {
        std::string method;
        Json args;
    };

    ScriptedModule();

    // Appends a step. Answers are converted to what the operation returns: a list for list operations, a number
    // for "session_login", texts for "log_deleted_lines", an object {"<id>": "<base64>"} for category images.
    ScriptedModule& answer(const std::string& method, Json value, int delayMs = 0);
    ScriptedModule& fail(const std::string& method, const AppException& error, int delayMs = 0);
    ScriptedModule& failWith(const std::string& method, std::exception_ptr error, int delayMs = 0);
    // Forgets the steps of one operation (it is unscripted again).
    void clear(const std::string& method);

    // Signs in as the application would: plays the "connect" step (its answer is the server information; by
    // default the "get_server_info" answer, else {"api_version": "1.0.0"}) and hands back this module.
    ModuleConnector connector();
    // The server user id handed back by the connector.
    int64_t uid = 2;

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> callsOf(const std::string& method) const;
    int count(const std::string& method) const;
    // The methods called, in order.
    std::vector<std::string> methods() const;
    void clearCalls() { m_calls.clear(); }

    QCoro::Task<Json> getServerInfo() override;
    QCoro::Task<std::vector<Json>> listConfigs() override;
    QCoro::Task<Json> loadBootstrap(int64_t cfg) override;
    QCoro::Task<Json> loadProducts(int64_t cfg, int64_t offset, std::optional<QString> since) override;
    QCoro::Task<std::vector<int64_t>> loadProductIds(int64_t cfg) override;
    QCoro::Task<std::vector<Json>> loadImages(int64_t cfg, std::vector<int64_t> productIds) override;
    QCoro::Task<Json> loadStock(int64_t cfg, int64_t offset, std::optional<std::vector<int64_t>> productIds) override;
    QCoro::Task<std::vector<Json>> loadPartners(int64_t cfg) override;
    QCoro::Task<int64_t> sessionLogin(int64_t cfg, int64_t sessionId) override;
    QCoro::Task<Json> getSessionState(int64_t cfg) override;
    QCoro::Task<Json> openSession(int64_t cfg, std::optional<int64_t> employeeId, QString notes,
                                  double openingCash) override;
    QCoro::Task<Json> getClosingData(int64_t cfg, int64_t sessionId) override;
    QCoro::Task<Json> closeSession(int64_t cfg, int64_t sessionId, BankDifferences bankDifferences,
                                   std::optional<double> countedCash, std::optional<int64_t> employeeId,
                                   QString notes) override;
    QCoro::Task<Json> sessionReport(int64_t cfg, int64_t sessionId, bool details) override;
    QCoro::Task<Json> cashInOut(int64_t cfg, int64_t sessionId, QString type, double amount, QString reason,
                                std::optional<int64_t> employeeId, QString uuid) override;
    QCoro::Task<Json> cashMoveStatus(int64_t cfg, QString uuid) override;
    QCoro::Task<Json> submitOrder(int64_t cfg, Json payload) override;
    QCoro::Task<Json> createSaleOrder(int64_t cfg, Json payload, bool confirm) override;
    QCoro::Task<Json> getOrderStatus(int64_t cfg, QString uuid) override;
    QCoro::Task<Json> saleOrderStatus(int64_t cfg, QString uuid) override;
    QCoro::Task<std::vector<Json>> listOrders(int64_t cfg, QString query, std::optional<int64_t> sessionId) override;
    QCoro::Task<Json> getOrder(int64_t cfg, int64_t orderId) override;
    QCoro::Task<Json> invoiceOrder(int64_t cfg, int64_t orderId, std::optional<int64_t> partnerId) override;
    QCoro::Task<Json> resetOrderToDraft(int64_t cfg, int64_t orderId, std::optional<int64_t> employeeId) override;
    QCoro::Task<Json> refundOrder(int64_t cfg, int64_t orderId, std::optional<int64_t> employeeId,
                                  int64_t paymentMethodId, QString terminal, std::optional<RefundLines> lines,
                                  QString uuid) override;
    QCoro::Task<Json> getInvoicePdf(int64_t cfg, int64_t orderId) override;
    QCoro::Task<Json> employeeLogin(int64_t cfg, int64_t employeeId, QString pin) override;
    QCoro::Task<std::vector<Json>> searchPartners(int64_t cfg, QString query) override;
    QCoro::Task<Json> createPartner(int64_t cfg, Json values, QString uuid) override;
    QCoro::Task<Json> createProduct(int64_t cfg, Json values, QString uuid) override;
    QCoro::Task<std::vector<Json>> getLoyaltyBalance(int64_t cfg, int64_t partnerId) override;
    QCoro::Task<QStringList> logDeletedLines(int64_t cfg, Json entries) override;
    QCoro::Task<Json> terminalPaymentStart(int64_t cfg, int64_t paymentMethodId, double amount,
                                           QString reference) override;
    QCoro::Task<Json> terminalPaymentStatus(int64_t cfg, int64_t paymentMethodId, QString reference) override;
    QCoro::Task<Json> terminalPaymentCancel(int64_t cfg, int64_t paymentMethodId, QString reference) override;
    QCoro::Task<std::vector<Json>> terminalPaymentsUnused(int64_t cfg) override;
    QCoro::Task<std::map<int64_t, QString>> loadCategoryImages(std::vector<int64_t> categoryIds) override;

private:
    struct Step {
        Json answer;
        std::exception_ptr failure;
        int delayMs = 0;
    };

    // Logs the call, waits the step's delay, then answers or fails.
    QCoro::Task<Json> play(std::string method, Json args);
    QCoro::Task<std::vector<Json>> playList(std::string method, Json args);
    // A sale's answer names the sale, as the server's does: a scripted map without a "uuid" gets the one sent.
    static QCoro::Task<Json> namingTheSale(QCoro::Task<Json> call, Json uuid);
    QCoro::Task<CorvelConnection> signIn(Json args);
    static Json defaultServerInfo();
    // Conversions of an answer to what an operation returns (kept apart from the call: GCC 12 cannot keep a
    // braced argument list alive across a suspension).
    static QCoro::Task<std::vector<int64_t>> asIds(QCoro::Task<Json> call);
    static QCoro::Task<int64_t> asNumber(QCoro::Task<Json> call);
    static QCoro::Task<QStringList> asTexts(QCoro::Task<Json> call);
    static QCoro::Task<std::map<int64_t, QString>> asImages(QCoro::Task<Json> call);

    std::map<std::string, std::deque<Step>> m_steps;
    std::vector<Call> m_calls;
};

}  // namespace corvel::test
