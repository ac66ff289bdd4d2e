#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "data/deleted_lines_sender.h"
#include "data/rpc/odoo_credentials.h"

namespace corvel {

class CorvelApi;
class OdooRpcClient;

// What connect hands back: the module client and the server information it checked.
struct CorvelConnection {
    std::shared_ptr<CorvelApi> api;
    Json serverInfo;
    // The server user the credentials signed in as.
    int64_t uid = 0;
};

// The client of the companion module (model "corvel.pos.api") on the Odoo server. Every operation is one call of
// the module; transport and server failures pass unchanged as AppException, and an answer of the wrong shape is the
// server's bad answer (ServerAnswer). The real client talks JSON-RPC (CorvelRpcApi); tests may script a fake.
//
// "map" answers are JSON objects, "maps" answers lists of JSON objects.
class CorvelApi : public DeletedLinesSender {
public:
    // Cash differences per non-cash payment method id (as text), in the caller's order.
    using BankDifferences = std::vector<std::pair<QString, double>>;
    // Quantities to return per order line id, in the caller's order.
    using RefundLines = std::vector<std::pair<int64_t, double>>;

    virtual ~CorvelApi() = default;

    // Proves the server is Odoo 18, the credentials good, the module installed and recent enough, and the user a
    // point-of-sale user; raises UNSUPPORTED_VERSION, BAD_CREDENTIALS, MODULE_OUTDATED or CORVEL:FORBIDDEN.
    static QCoro::Task<CorvelConnection> connect(std::shared_ptr<OdooRpcClient> client, OdooCredentials credentials);

    // Compares the first three dot-separated numbers of two versions (-1, 0, 1); a part that is not a decimal
    // integer, or is missing, counts as 0.
    static int compareVersions(const QString& a, const QString& b);

    virtual QCoro::Task<Json> getServerInfo() = 0;
    virtual QCoro::Task<std::vector<Json>> listConfigs() = 0;
    virtual QCoro::Task<Json> loadBootstrap(int64_t cfg) = 0;
    // since: the write time from which products changed; none loads everything.
    virtual QCoro::Task<Json> loadProducts(int64_t cfg, int64_t offset, std::optional<QString> since) = 0;
    virtual QCoro::Task<std::vector<int64_t>> loadProductIds(int64_t cfg) = 0;
    virtual QCoro::Task<std::vector<Json>> loadImages(int64_t cfg, std::vector<int64_t> productIds) = 0;
    virtual QCoro::Task<Json> loadStock(int64_t cfg, int64_t offset,
                                        std::optional<std::vector<int64_t>> productIds) = 0;
    virtual QCoro::Task<std::vector<Json>> loadPartners(int64_t cfg) = 0;
    // The session's login number.
    virtual QCoro::Task<int64_t> sessionLogin(int64_t cfg, int64_t sessionId) = 0;
    virtual QCoro::Task<Json> getSessionState(int64_t cfg) = 0;
    virtual QCoro::Task<Json> openSession(int64_t cfg, std::optional<int64_t> employeeId, QString notes,
                                          double openingCash) = 0;
    virtual QCoro::Task<Json> getClosingData(int64_t cfg, int64_t sessionId) = 0;
    virtual QCoro::Task<Json> closeSession(int64_t cfg, int64_t sessionId, BankDifferences bankDifferences,
                                           std::optional<double> countedCash, std::optional<int64_t> employeeId,
                                           QString notes) = 0;
    virtual QCoro::Task<Json> sessionReport(int64_t cfg, int64_t sessionId, bool details) = 0;
    // type: "in" or "out". uuid: the move's own, by which the server knows it when it is sent again or asked about;
    // empty sends none. The answer is returned as it came.
    virtual QCoro::Task<Json> cashInOut(int64_t cfg, int64_t sessionId, QString type, double amount, QString reason,
                                        std::optional<int64_t> employeeId, QString uuid) = 0;
    // Whether the server holds the cash move made under that uuid ("exists", and the move).
    virtual QCoro::Task<Json> cashMoveStatus(int64_t cfg, QString uuid) = 0;
    virtual QCoro::Task<Json> submitOrder(int64_t cfg, Json payload) = 0;
    virtual QCoro::Task<Json> createSaleOrder(int64_t cfg, Json payload, bool confirm) = 0;
    virtual QCoro::Task<Json> getOrderStatus(int64_t cfg, QString uuid) = 0;
    virtual QCoro::Task<Json> saleOrderStatus(int64_t cfg, QString uuid) = 0;
    virtual QCoro::Task<std::vector<Json>> listOrders(int64_t cfg, QString query, std::optional<int64_t> sessionId) = 0;
    virtual QCoro::Task<Json> getOrder(int64_t cfg, int64_t orderId) = 0;
    virtual QCoro::Task<Json> invoiceOrder(int64_t cfg, int64_t orderId, std::optional<int64_t> partnerId) = 0;
    virtual QCoro::Task<Json> resetOrderToDraft(int64_t cfg, int64_t orderId, std::optional<int64_t> employeeId) = 0;
    // uuid: the refund's own, by which the server knows it when it is asked for again or asked about; empty sends
    // none.
    virtual QCoro::Task<Json> refundOrder(int64_t cfg, int64_t orderId, std::optional<int64_t> employeeId,
                                          int64_t paymentMethodId, QString terminal, std::optional<RefundLines> lines,
                                          QString uuid) = 0;
    virtual QCoro::Task<Json> getInvoicePdf(int64_t cfg, int64_t orderId) = 0;
    virtual QCoro::Task<Json> employeeLogin(int64_t cfg, int64_t employeeId, QString pin) = 0;
    virtual QCoro::Task<std::vector<Json>> searchPartners(int64_t cfg, QString query) = 0;
    // uuid: the record's own, by which the server answers the record it made when the call is sent again; empty
    // sends none.
    virtual QCoro::Task<Json> createPartner(int64_t cfg, Json values, QString uuid) = 0;
    virtual QCoro::Task<Json> createProduct(int64_t cfg, Json values, QString uuid) = 0;
    virtual QCoro::Task<std::vector<Json>> getLoyaltyBalance(int64_t cfg, int64_t partnerId) = 0;
    // The client uuids of the entries the module accepted.
    QCoro::Task<QStringList> logDeletedLines(int64_t cfg, Json entries) override = 0;
    virtual QCoro::Task<Json> terminalPaymentStart(int64_t cfg, int64_t paymentMethodId, double amount,
                                                   QString reference) = 0;
    virtual QCoro::Task<Json> terminalPaymentStatus(int64_t cfg, int64_t paymentMethodId, QString reference) = 0;
    virtual QCoro::Task<Json> terminalPaymentCancel(int64_t cfg, int64_t paymentMethodId, QString reference) = 0;
    // The payments the terminal approved for this point of sale that no order's payment holds and that were not
    // cancelled: each {"reference", "payment_method_id", "amount", "transaction_id", "card_type"}.
    virtual QCoro::Task<std::vector<Json>> terminalPaymentsUnused(int64_t cfg) = 0;
    // Category id -> base64 image, for the categories that have one; no ids, no call.
    virtual QCoro::Task<std::map<int64_t, QString>> loadCategoryImages(std::vector<int64_t> categoryIds) = 0;
};

}  // namespace corvel
