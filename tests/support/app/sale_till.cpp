/*
 * Sets up a small shop and a till that sells from it without a server. SaleShop gives the
 * bootstrap, products and customers; SaleTill writes them to the local store before the
 * application starts, scripts the connection to fail, and so runs on what was cached. A test
 * constructs the till, calls start(), acts through pos(), and calls settle() before checking what
 * background work has done.
 */
#include "support/app/sale_till.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "support/run_task.h"

namespace corvel::test {

namespace {

// A task that is already finished. It lets the sink below be a plain lambda, which stores the
// entries during the call itself, whether or not the task is awaited.
QCoro::Task<void> recorded() {
    co_return;
}

}  // namespace

Json SaleShop::bootstrap(int64_t configId, const std::string& name) {
    PosFixture fixture;
    fixture.configId = configId;
    fixture.name = name;
    Json boot = bootstrapJson(fixture);
    Json& config = boot["config"];
    config["use_pricelist"] = true;
    // The default list, 2, has no items, while list 1 takes 10 percent off everything: Café at 2.5
    // becomes 2.25.
    config["pricelist_id"] = 2;
    config["available_pricelist_ids"] = Json::array({1, 2});
    // Position 6 is defined below but not offered here, which makes it the unavailable one.
    config["fiscal_position_ids"] = Json::array({5});
    config["default_fiscal_position_id"] = false;
    config["manual_discount"] = true;
    config["restrict_price_control"] = false;
    config["corvel_allow_product_create"] = true;
    config["corvel_open_price_product_ids"] = Json::array({4});
    boot["pricelists"] = Json::parse(R"([{"id": 1, "name": "Ten off"}, {"id": 2, "name": "Public"}])");
    boot["pricelist_items"] = Json::parse(R"([
        {"id": 11, "pricelist_id": 1, "applied_on": "3_global", "product_tmpl_id": false, "product_id": false,
         "categ_id": false, "min_quantity": 0, "date_start": false, "date_end": false,
         "compute_price": "percentage", "base": "list_price", "base_pricelist_id": false, "fixed_price": 0,
         "percent_price": 10, "price_discount": 0, "price_markup": 0, "price_round": 0, "price_surcharge": 0,
         "price_min_margin": 0, "price_max_margin": 0}])");
    boot["fiscal_positions"] = Json::parse(R"([
        {"id": 5, "name": "Export", "tax_map": {"1": [3], "2": [3]}},
        {"id": 6, "name": "Other", "tax_map": {}}])");
    // One tax on top, one inside the price, one at zero. Café at 2.5 with tax 1 costs 3.00, while
    // Pommes at 4.2 already contains about 0.38 of tax 2.
    boot["taxes"] = Json::parse(R"([
        {"id": 1, "name": "TVA 20", "amount_type": "percent", "amount": 20, "price_include": false,
         "tax_group_id": 1, "tax_group_name": "TVA 20", "tax_group_sequence": 1},
        {"id": 2, "name": "TVA 10 incl", "amount_type": "percent", "amount": 10, "price_include": true,
         "tax_group_id": 2, "tax_group_name": "TVA 10", "tax_group_sequence": 2},
        {"id": 3, "name": "Exonéré", "amount_type": "percent", "amount": 0, "price_include": false,
         "tax_group_id": 3, "tax_group_name": "Exonéré", "tax_group_sequence": 3}])");
    boot["product_categories"] = Json::parse(R"([{"id": 1, "parent_path": "1/"}])");
    // Reward 12 leaves out the type and discount_mode that reward 10 states.
    boot["loyalty"] = Json::parse(R"({"available": true, "programs": [{"id": 4, "name": "Club",
        "rules": [{"id": 1, "mode": "money", "amount": 1, "all_products": true}],
        "rewards": [
          {"id": 10, "type": "discount", "discount": 10, "discount_mode": "percent", "required_points": 100},
          {"id": 12, "applicability": "cheapest", "discount": 50, "required_points": 30}]}]})");
    return boot;
}

// The template id is the product id plus 1000, so code that mixes up the two finds nothing instead
// of the right product by chance.
Json SaleShop::product(int64_t id, const std::string& name, double price, std::vector<int64_t> taxes, bool storable,
                       bool toWeight) {
    return Json{{"id", id},           {"display_name", name},    {"product_tmpl_id", id + 1000},
                {"lst_price", price}, {"standard_price", 0},     {"categ_id", 1},
                {"taxes_id", taxes},  {"is_storable", storable}, {"to_weight", toWeight}};
}

// Savon at 0.125 lies exactly halfway between two steps of the currency's 0.01 rounding, and is
// exact in binary, so it shows which way halves go.
std::vector<Json> SaleShop::products() {
    return {product(1, "Café", 2.5, {1}, true), product(2, "Thé", 3.0), product(3, "Pommes", 4.2, {2}, false, true),
            product(4, "Divers", 0, {1}), product(5, "Savon", 0.125, {})};
}

// Nadia's pricelist and fiscal position are both offered by the shop. Karim's are not: list 99
// does not exist, and position 6 is missing from the configuration's list.
std::vector<Json> SaleShop::partners() {
    return {Json{{"id", 7}, {"name", "Nadia"}, {"pricelist_id", 1}, {"fiscal_position_id", 5}},
            Json{{"id", 8}, {"name", "Karim"}, {"pricelist_id", 99}, {"fiscal_position_id", 6}}};
}

SaleTill::SaleTill(SaleTillOptions options) : app(TestAppOptions{options.settings, std::nullopt}), m_options(options) {
    Json boot = SaleShop::bootstrap();
    // Runs on the complete bootstrap and before it is cached, so a test's changes reach the store.
    if (m_options.changeBoot) {
        m_options.changeBoot(boot);
    }
    app.folder.cachePointOfSale(boot, app.clock.nowUtc().addSecs(-3600), m_options.products, m_options.partners);
    auto stock = app.folder.store().putStock(
        1, {StockInfo(1, m_options.cafeOnHand, m_options.cafeOnHand, m_options.cafeOnHand, app.clock.nowUtc())});
    // The write must have ended before the application reads the store, or the stock could be
    // missing.
    stock.waitForFinished();
    // The key ends in 7, the id of the fixture's open session.
    app.folder.setValue(QStringLiteral("login_number.7"), QStringLiteral("2"));
    app.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, 1);
    wire();
}

// Work still running may call the sink, which writes to this object, so it is given time to end
// before the members go.
SaleTill::~SaleTill() {
    settle();
}

// Needed after construction and again after each restart, since the sink belongs to the
// application's context.
void SaleTill::wire() {
    app.module->fail("connect", AppException(ErrorCode::network, QStringLiteral("unreachable"), true));
    app.context().provideDeletedLinesSink([this](std::vector<Json> entries) {
        deleted.push_back(std::move(entries));
        return recorded();
    });
}

PosController& SaleTill::pos() {
    return app.context().posController();
}

void SaleTill::start() {
    // Asked for before init, so the sale controller already exists while init runs.
    pos();
    runTask(app.controller().init());
    settle();
}

void SaleTill::restart() {
    settle();
    app.restart();
    wire();
}

void SaleTill::settle() {
    QDeadlineTimer deadline(10000);
    // Checks that a sale controller exists first, so settling a till that was never started does
    // not ask for one.
    auto busy = [this] { return app.context().hasPosController() && app.context().posController().runningTasks() > 0; };
    // Runs once before the first count, so that work waiting in the event queue gets a chance to
    // start. The wait gives up silently after 10 real seconds.
    QCoreApplication::processEvents();
    while (busy() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // What the ended work queued for the event loop.
    QCoreApplication::processEvents();
}

// Needs a loaded catalog, so call start() first, and an id that is in it: neither is checked.
Product SaleTill::productById(int64_t id) {
    return *app.controller().state().catalog()->byId(id);
}

Partner SaleTill::partner(int64_t id) {
    for (const Partner& p : app.controller().state().partners()) {
        if (p.id() == id) {
            return p;
        }
    }
    throw std::logic_error("no such partner");
}

QString SaleTill::lineAt(size_t index) {
    return cart().lines.at(index).uuid;
}

std::optional<QString> SaleTill::messageKey() {
    const auto& message = state().message();
    return message ? std::optional<QString>(message->key) : std::nullopt;
}

}  // namespace corvel::test
