#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/json.h"
#include "data/models/partner.h"
#include "data/models/product.h"
#include "state/pos_controller.h"
#include "support/app/test_app.h"

namespace corvel::test {

// Point of sale 1 of a small shop, as the sale tests need it. VAT 20 % added (tax 1), VAT 10 % included (2) and
// exempt (3); fiscal position 5 exempts both VATs, 6 is not offered by the configuration. Pricelist 2 is the
// configuration's and has no rule; pricelist 1 takes 10 % off. A loyalty program 4 with rewards 10 (100 points)
// and 12 (cheapest line, 30 points).
struct SaleShop {
    static Json bootstrap(int64_t configId = 1, const std::string& name = "Caisse 1");
    // A product; storable ones get the stock given to SaleTill.
    static Json product(int64_t id, const std::string& name, double price, std::vector<int64_t> taxes = {1},
                        bool storable = false, bool toWeight = false);
    // The shop's catalogue: 1 "Café" 2.50 (storable), 2 "Thé" 3.00, 3 "Pommes" 4.20 per kg (weighed),
    // 4 "Divers" (open price), 5 "Savon" 0.125 untaxed.
    static std::vector<Json> products();
    // 7 "Nadia" (pricelist 1, fiscal position 5), 8 "Karim" (pricelist 99 and fiscal position 6, neither offered).
    static std::vector<Json> partners();
};

struct SaleTillOptions {
    AppSettings settings;
    // Changes to the bootstrap of point of sale 1 before it is cached.
    std::function<void(Json&)> changeBoot;
    std::vector<Json> products = SaleShop::products();
    std::vector<Json> partners = SaleShop::partners();
    // Quantity on hand of product 1.
    double cafeOnHand = 2;
};

// A till over TestApp that sells offline with point of sale 1 cached, an open session and login number 2: start()
// reaches the sale screen's phase. The sale controller hands its deleted-line entries to `deleted`.
class SaleTill {
public:
    explicit SaleTill(SaleTillOptions options = {});
    ~SaleTill();

    // The sale controller (made at the first call, before or after start).
    PosController& pos();
    const PosState& state() { return pos().state(); }
    const Cart& cart() { return pos().state().cart(); }
    // Starts the application offline on the cached point of sale; the sale controller exists from then on.
    void start();
    // A process restart over the same folder: new context, services and controllers.
    void restart();
    // Lets started work (store reads and writes) end.
    void settle();

    Product productById(int64_t id);
    Partner partner(int64_t id);
    // The uuid of the cart line at that index.
    QString lineAt(size_t index);
    std::optional<QString> stored(const QString& key) { return app.folder.value(key); }
    // The message of the state, none when there is none.
    std::optional<QString> messageKey();

    // The entries handed over, one list per report (declared first: the controllers report into it until the end).
    std::vector<std::vector<Json>> deleted;
    TestApp app;

private:
    void wire();
    SaleTillOptions m_options;
};

}  // namespace corvel::test
