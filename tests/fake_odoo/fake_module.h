#pragma once

#include <QDateTime>
#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "fake_data_set.h"
#include "fake_state_store.h"

namespace corvel::fake {

// The answer of one JSON-RPC call: a result, or an Odoo error object (the "error" member of the reply).
struct RpcAnswer {
    bool ok = true;
    Json result;
    Json error;
    // The result already written as JSON text (result is then unused): the catalogue pages and the images, whose
    // building as values would cost this server more than the client it serves.
    std::string resultText;
};

// The Odoo 18 services "common", "db" and "object" with the companion module (model corvel.pos.api) over the
// generated data set. Every change is saved through the state store before the answer is returned.
class FakeModule {
public:
    FakeModule(const FakeDataSet& data, FakeStateStore& store, std::string db);

    // Prepares a fresh state (an open session on the first point of sale) when the store is empty.
    void initialise(bool openSession);
    RpcAnswer call(const std::string& service, const std::string& method, const Json& args);

    // Outcome the card terminal gives for one reference, or for every reference without one ("approved",
    // "refused" or "pending").
    void setTerminalOutcome(const std::string& reference, const std::string& outcome);
    // The sales whose total from the till differed from this server's, oldest first: {"uuid", "time",
    // "expected_total", and the server's "amount_total", "amount_untaxed", "amount_tax", "tax_groups"}.
    const Json& pricingMismatches() const;
    // What the server holds, for tests that check it after every step: its "orders", "sale_orders", "sessions",
    // "terminal" payments by "<method id>|<reference>", "pricing_mismatches", "cash_moves", "partners_created",
    // "products_created" and "deleted_lines".
    Json snapshot() const;

    static Json odooError(const std::string& name, const std::string& message, int code = 200);
    static Json refusal(const std::string& code, const std::string& text);
    static std::string nowText();

private:
    Json common(const std::string& method, const Json& args);
    Json object(const Json& args, std::string& resultText);
    Json module(const std::string& method, const FakeUser& user, const Json& args, const Json& kwargs,
                std::string& resultText);

    Json serverInfo(const FakeUser& user) const;
    Json listConfigs() const;
    Json bootstrap(const Json& config, const FakeUser& user) const;
    std::string loadProducts(const Json& kwargs) const;
    Json loadProductIds() const;
    std::string loadImages(const Json& ids, const Json& kwargs) const;
    Json loadStock(const Json& kwargs) const;
    Json loadPartners(const Json& kwargs) const;
    Json categoryImages(const Json& args) const;

    Json sessionLogin(const Json& config, const Json& args);
    Json openSession(const Json& config, const FakeUser& user, const Json& kwargs);
    Json closingData(const Json& config, const Json& args) const;
    Json closeSession(const Json& config, const Json& args, const Json& kwargs);
    Json sessionReport(const Json& config, const Json& args, const Json& kwargs) const;
    Json cashInOut(const Json& config, const FakeUser& user, const Json& args, const Json& kwargs);
    Json cashMoveStatus(const Json& config, const Json& args) const;

    Json submitOrder(const Json& config, const FakeUser& user, const Json& args);
    Json createSaleOrder(const Json& config, const FakeUser& user, const Json& args, const Json& kwargs);
    Json orderStatus(const Json& args) const;
    Json saleOrderStatus(const Json& args) const;
    Json listOrders(const Json& config, const Json& kwargs) const;
    Json invoiceOrder(const Json& args, const Json& kwargs);
    Json resetToDraft(const Json& args, const Json& kwargs);
    Json refundOrder(const Json& config, const FakeUser& user, const Json& args, const Json& kwargs);
    Json invoicePdf(const Json& args) const;

    Json employeeLogin(const Json& config, const Json& kwargs);
    Json searchPartners(const Json& args, const Json& kwargs) const;
    // A partner or product made under a client's key ("uuid" keyword), kept by that key in "client_keys": sent again
    // under it, the call answers the record made the first time.
    const Json* keptUnder(const char* records, const Json& key) const;
    void keepUnder(const char* records, const Json& key, int64_t id);
    Json createPartner(const Json& args, const Json& kwargs);
    Json createProduct(const Json& config, const Json& args, const Json& kwargs);
    Json loyaltyBalance(const Json& args) const;
    Json logDeletedLines(const Json& args);
    Json terminalStart(const Json& args);
    Json terminalStatus(const Json& args);
    Json terminalCancel(const Json& args);
    Json terminalPaymentsUnused(const Json& config) const;

    // Lines priced with the product taxes (mapped by the fiscal position), the order amounts and tax groups.
    Json priceLines(const Json& payloadLines, const Json& fiscalPosition, double sign) const;
    // Sets the amounts of a refund that takes everything left of a sale (its lines, by the sale's line each one
    // comes from, its tax groups and totals) to the sale's less those of its earlier refunds.
    // The list price whose shelf price under these taxes, with them or without, is the given price.
    double listPrice(const Json& taxIds, double price, bool includesTax) const;
    void takeWhatIsLeft(const Json& original, const std::vector<int64_t>& fromLines, Json& priced) const;
    void applyEffects(const Json& order, double direction);
    void reportMismatch(const std::string& uuid, double expected, const Json& priced);
    // The finders that give a session or an order to change tell the store it may change before the next save.
    Json* openSessionOf(int64_t configId);
    const Json* openSessionOf(int64_t configId) const;
    Json* sessionById(int64_t id);
    const Json* sessionById(int64_t id) const;
    Json* orderById(int64_t id);
    Json* orderByUuid(const std::string& uuid);
    const Json* partner(int64_t id) const;
    double loyaltyPoints(int64_t partnerId) const;
    double stockSold(int64_t productId) const;
    Json productRecordById(int64_t id) const;
    std::string employeeName(const Json& employeeId, const FakeUser& user) const;

    Json& section(const char* name, bool array);
    const Json& section(const char* name) const;

    const FakeDataSet& m_data;
    FakeStateStore& m_store;
    std::string m_db;
};

// A refusal of the module: turned into the Odoo error object of a UserError.
struct ModuleRefusal {
    Json error;
};

}  // namespace corvel::fake
