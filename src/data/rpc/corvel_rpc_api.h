/*
 * Declares the JSON-RPC form of the CorvelApi interface, so callers can work with the interface
 * and need not know the transport. The overrides are coroutines that take their parameters by
 * value: each keeps its own copy across a suspension, where a reference could outlive what it
 * points to. Behind them, three private helpers share the work: callMap and callMaps add a check
 * of the answer's shape to what callModule returns.
 */
#pragma once

#include <chrono>
#include <memory>

#include "data/rpc/corvel_api.h"
#include "data/rpc/odoo_credentials.h"
#include "data/rpc/odoo_rpc_client.h"

namespace corvel {

// The module client over JSON-RPC: each operation is one execute_kw on "corvel.pos.api" with the connection's
// database, user id and secret. Built by CorvelApi::connect. Immutable; the JSON-RPC client is shared with the
// application controller, which closes it.
class CorvelRpcApi final : public CorvelApi {
public:
    // Converted with fromLatin1 on each module call, so it must stay within Latin-1.
    static constexpr const char* model = "corvel.pos.api";

    CorvelRpcApi(std::shared_ptr<OdooRpcClient> client, OdooCredentials credentials, int64_t uid);

    int64_t uid() const { return m_uid; }
    // The reference is valid only as long as this object lives; code that runs across a suspension
    // should take a copy.
    const OdooCredentials& credentials() const { return m_credentials; }

    QCoro::Task<Json> getServerInfo() override;
    QCoro::Task<std::vector<Json>> listConfigs() override;
    QCoro::Task<Json> loadBootstrap(int64_t cfg) override;
    // Returns one page per call. The caller drives the loop by raising the offset and decides when
    // to stop.
    QCoro::Task<Json> loadProducts(int64_t cfg, int64_t offset, std::optional<QString> since) override;
    QCoro::Task<std::vector<int64_t>> loadProductIds(int64_t cfg) override;
    QCoro::Task<std::vector<Json>> loadImages(int64_t cfg, std::vector<int64_t> productIds) override;
    QCoro::Task<Json> loadStock(int64_t cfg, int64_t offset, std::optional<std::vector<int64_t>> productIds) override;
    QCoro::Task<std::vector<Json>> loadPartners(int64_t cfg) override;
    // Gives the bare number taken from the answer, whereas the other session calls return the
    // record.
    QCoro::Task<int64_t> sessionLogin(int64_t cfg, int64_t sessionId) override;
    QCoro::Task<Json> getSessionState(int64_t cfg) override;
    QCoro::Task<Json> openSession(int64_t cfg, std::optional<int64_t> employeeId, QString notes,
                                  double openingCash) override;
    QCoro::Task<Json> getClosingData(int64_t cfg, int64_t sessionId) override;
    // An unset countedCash means no count was given and differs from a count of zero.
    QCoro::Task<Json> closeSession(int64_t cfg, int64_t sessionId, BankDifferences bankDifferences,
                                   std::optional<double> countedCash, std::optional<int64_t> employeeId,
                                   QString notes) override;
    QCoro::Task<Json> sessionReport(int64_t cfg, int64_t sessionId, bool details) override;
    // The answer comes back unchecked, so its type has to be tested before use.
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
    // Leaving lines unset is not the same request as passing an empty collection.
    QCoro::Task<Json> refundOrder(int64_t cfg, int64_t orderId, std::optional<int64_t> employeeId,
                                  int64_t paymentMethodId, QString terminal, std::optional<RefundLines> lines,
                                  QString uuid) override;
    QCoro::Task<Json> getInvoicePdf(int64_t cfg, int64_t orderId) override;
    QCoro::Task<Json> employeeLogin(int64_t cfg, int64_t employeeId, QString pin) override;
    QCoro::Task<std::vector<Json>> searchPartners(int64_t cfg, QString query) override;
    QCoro::Task<Json> createPartner(int64_t cfg, Json values, QString uuid) override;
    QCoro::Task<Json> createProduct(int64_t cfg, Json values, QString uuid) override;
    QCoro::Task<std::vector<Json>> getLoyaltyBalance(int64_t cfg, int64_t partnerId) override;
    // Returns the elements the server accepted, as text, which can be fewer than were sent and
    // even none.
    QCoro::Task<QStringList> logDeletedLines(int64_t cfg, Json entries) override;
    QCoro::Task<Json> terminalPaymentStart(int64_t cfg, int64_t paymentMethodId, double amount,
                                           QString reference) override;
    QCoro::Task<Json> terminalPaymentStatus(int64_t cfg, int64_t paymentMethodId, QString reference) override;
    QCoro::Task<Json> terminalPaymentCancel(int64_t cfg, int64_t paymentMethodId, QString reference) override;
    QCoro::Task<std::vector<Json>> terminalPaymentsUnused(int64_t cfg) override;
    // Categories without a picture are missing from the map, so look an id up with find instead of
    // assuming it is there.
    QCoro::Task<std::map<int64_t, QString>> loadCategoryImages(std::vector<int64_t> categoryIds) override;

private:
    using Millis = std::chrono::milliseconds;

    // One execute_kw of the module; the time-out defaults to the client's.
    QCoro::Task<Json> callModule(QString method, Json args, std::optional<Json> kwargs = {},
                                 std::optional<Millis> timeout = {});
    // Also runs the answer through ServerAnswer::map, so a caller that expects one record should
    // use this and not callModule.
    QCoro::Task<Json> callMap(QString method, Json args, std::optional<Json> kwargs = {},
                              std::optional<Millis> timeout = {});
    // The counterpart for answers that are lists of records.
    QCoro::Task<std::vector<Json>> callMaps(QString method, Json args, std::optional<Json> kwargs = {},
                                            std::optional<Millis> timeout = {});

    // Shared, so that a running call can hold its own reference and finish after this object is
    // gone.
    std::shared_ptr<OdooRpcClient> m_client;
    // Kept for the object's whole life because execute_kw has no session: the database, user id
    // and secret travel with each request.
    OdooCredentials m_credentials;
    int64_t m_uid;
};

}  // namespace corvel
