/*
 * Checks that orders priced by the till's own code come out the same on a fake Odoo server started
 * for the test. The fixture starts the server, fetches its bootstrap and builds the till's pricing
 * from it, so both sides work from the same taxes, currency step and fiscal positions. Tests pick
 * products from a local data set of the same size as the server's shop, price them on the till,
 * submit the order and compare the reply figure by figure. The server also keeps a list of orders
 * whose total differed from the one the till expected, and several tests end by requiring that
 * list to be empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/float_round.h"
#include "data/models/fiscal_position_info.h"
#include "domain/loyalty/loyalty_program_def.h"
#include "domain/pos/cart_calculator.h"
#include "printing/records/receipt_data.h"
#include "domain/pricing/order_tax_calculator.h"
#include "domain/pricing/tax_engine.h"
#include "fake_data_set.h"
#include "fake_odoo_test_support.h"

using corvel::test::cashSale;
using corvel::test::FakeJson;
using corvel::test::FakeOdoo;
using corvel::test::FakeOdooOptions;
using corvel::test::freshUuid;

namespace corvel {
namespace {

// Sizes both the server's shop and the local data set: products are chosen locally and sent by id,
// so the two must agree.
constexpr int kShopSize = 300;  // the demonstration shop

// The till's own pricing of sale lines (tax engine, fiscal-position price rule, order taxes), fed with the
// bootstrap the server sends.
class TillPricing {
public:
    // Reads the rounding step, rounding method, taxes and fiscal positions with no fallback, so
    // the bootstrap must carry them all.
    explicit TillPricing(const FakeJson& boot)
        : m_engine(taxesOf(boot)),
          m_step(boot["currency"]["rounding"].get<double>()),
          m_method(boot["company"]["tax_calculation_rounding_method"].get<std::string>()) {
        for (const auto& f : boot["fiscal_positions"])
            m_fiscal.emplace(f["id"].get<int64_t>(), FiscalPositionInfo(f));
    }

    // The product is borrowed from the fixture's data set, which must outlive the line. A negative
    // quantity is a return, and a discount of 0 means none.
    struct Line {
        const fake::FakeProduct* product;
        double qty;
        double discount;
    };

    // The unit price the till sends for the product.
    double price(const fake::FakeProduct& product, std::optional<int64_t> fiscal) const {
        // Without a fiscal position the taxes stay the product's own, so the list price goes out
        // unchanged.
        if (!fiscal)
            return product.lstPrice;
        // An id that the bootstrap did not list makes at() throw. The engine gets the taxes before
        // and after mapping because a tax included in the list price may be replaced by another.
        const std::vector<int64_t> mapped = m_fiscal.at(*fiscal).mapTaxIds(product.taxIds);
        return m_engine.fixTaxIncludedPrice(m_engine.resolve(product.taxIds), m_engine.resolve(mapped), m_method,
                                            product.lstPrice, m_step);
    }

    OrderTaxResult compute(const std::vector<Line>& lines, std::optional<int64_t> fiscal) const {
        std::vector<TaxLineInput> inputs;
        for (const Line& l : lines) {
            // Taxes are mapped here just as in price(), so that the unit price and the taxes
            // applied to it belong to the same fiscal position.
            const std::vector<int64_t> ids =
                fiscal ? m_fiscal.at(*fiscal).mapTaxIds(l.product->taxIds) : l.product->taxIds;
            // The price goes in before discount, with the discount beside it. Inputs keep the
            // order of the lines, which differences() relies on when it matches results by index.
            inputs.push_back({price(*l.product, fiscal), l.qty, l.discount, m_engine.resolve(ids)});
        }
        return OrderTaxCalculator(m_engine, m_step, m_method).compute(inputs);
    }

    double round(double v) const { return floatRound(v, m_step); }

private:
    // Static because it runs in the constructor's initializer list, before the members exist.
    static std::vector<TaxDef> taxesOf(const FakeJson& boot) {
        std::vector<TaxDef> taxes;
        for (const auto& t : boot["taxes"])
            taxes.push_back(TaxDef::fromJson(t));
        return taxes;
    }

    TaxEngine m_engine;
    double m_step;
    std::string m_method;
    // Keyed by the fiscal position's id, the same id that orders send to the server.
    std::map<int64_t, FiscalPositionInfo> m_fiscal;
};

// GoogleTest builds a new fixture for each test, so the orders, mismatches and session figures a
// test reads come from its own server.
class FakeOdooPricing : public ::testing::Test {
protected:
    // The order matters: the server must run before it can give the bootstrap, and the till's
    // pricing can only be built from that bootstrap, which is why it sits in an optional.
    void SetUp() override {
        m_odoo.start();
        m_boot = m_odoo.executeKw("load_bootstrap", {1})["result"];
        m_till.emplace(m_boot);
    }

    // Submits the lines as the till does and gives the stored order.
    FakeJson submit(const std::vector<TillPricing::Line>& lines, std::optional<int64_t> fiscal) {
        const OrderTaxResult till = m_till->compute(lines, fiscal);
        // Untaxed amount and tax are rounded apart and then added, so the total is the sum of the
        // two amounts shown. The outer rounding clears the binary residue of the addition.
        const double total = m_till->round(m_till->round(till.untaxed) + m_till->round(till.tax));
        FakeJson payload = cashSale(freshUuid());
        // No fiscal position is sent as false, Odoo's usual form for an empty relation, and not as
        // null.
        payload["fiscal_position_id"] = fiscal ? FakeJson(*fiscal) : FakeJson(false);
        payload["expected_total"] = total;
        payload["lines"] = FakeJson::array();
        for (const auto& l : lines) {
            // The unit price is sent before discount and marked as not manual, so a wrong price
            // rule on the till shows up as a difference from the server.
            payload["lines"].push_back({{"uuid", freshUuid()},
                                        {"product_id", l.product->id},
                                        {"qty", l.qty},
                                        {"discount", l.discount},
                                        {"price_unit", m_till->price(*l.product, fiscal)},
                                        {"price_manual", false},
                                        {"customer_note", nullptr}});
        }
        // The outer braces make an array holding one payment object. It pays the exact total, so a
        // sale of returned goods carries a negative amount.
        payload["payments"] = {{{"payment_method_id", 2}, {"amount", total}}};
        // Gives the whole reply, with the order under "result", so that a caller can still show
        // the server's answer when there is no order.
        return m_odoo.executeKw("submit_order", {1, payload});
    }

    // Every difference between the till's figures and the server's for these lines, one per text.
    std::vector<std::string> differences(const std::vector<TillPricing::Line>& lines, std::optional<int64_t> fiscal) {
        const OrderTaxResult till = m_till->compute(lines, fiscal);
        const FakeJson reply = submit(lines, fiscal);
        // A refused order has no figures to compare, so the reply itself becomes the single
        // difference.
        if (!reply.contains("result") || !reply["result"].is_object())
            return {"refused: " + reply.dump()};
        const FakeJson& order = reply["result"];
        std::vector<std::string> out;
        // Only the till's value is rounded, so a server figure left unrounded can show up too. The
        // limit of half a cent lets binary noise pass but catches one cent: 10.01 against 10.00 is
        // reported.
        const auto same = [&](const std::string& what, double tillValue, const FakeJson& server) {
            if (std::fabs(m_till->round(tillValue) - server.get<double>()) >= 0.005)
                out.push_back(what + " till " + std::to_string(m_till->round(tillValue)) + " server " + server.dump());
        };
        same("untaxed", till.untaxed, order["amount_untaxed"]);
        same("tax", till.tax, order["amount_tax"]);
        // Built in the same way as the expected total in submit().
        same("total", m_till->round(till.untaxed) + m_till->round(till.tax), order["amount_total"]);
        // Lines are matched by position, so the server must return them in the order they were
        // sent.
        for (size_t i = 0; i < lines.size(); ++i) {
            same("line untaxed", till.lines[i].totalExcluded, order["lines"][i]["price_subtotal"]);
            same("line total", till.lines[i].totalIncluded, order["lines"][i]["price_subtotal_incl"]);
        }
        const FakeJson& groups = order["tax_groups"];
        // Stops here because the loop below indexes both lists by position and would run past the
        // till's groups if the server had more.
        if (groups.size() != till.groups.size()) {
            out.push_back("groups till " + std::to_string(till.groups.size()) + " server " + groups.dump());
            return out;
        }
        for (size_t g = 0; g < groups.size(); ++g) {
            // Names are compared by position, so a different order of groups counts as a
            // difference as well.
            if (groups[g]["name"] != till.groups[g].name)
                out.push_back("group " + std::to_string(g) + " till " + till.groups[g].name + " server " +
                              groups[g].dump());
            same("group " + till.groups[g].name + " base", till.groups[g].base, groups[g]["base"]);
            same("group " + till.groups[g].name + " amount", till.groups[g].amount, groups[g]["amount"]);
        }
        return out;
    }

    FakeOdoo m_odoo{FakeOdooOptions{.size = kShopSize}};
    fake::FakeDataSet m_data{1, kShopSize};
    FakeJson m_boot;
    std::optional<TillPricing> m_till;
};

// One unit at 88,19 of a product with the 20 % VAT included in its price and the eco-tax of 0,50 added to it and
// to the VAT's base: the VAT comes out of price plus eco-tax.
TEST_F(FakeOdooPricing, IncludedVatIsTakenOutOfPricePlusEcoTax) {
    // Keeps the first product whose tax ids are exactly 1 then 4. The pointer refers into m_data.
    const fake::FakeProduct* chocolate = nullptr;
    for (const auto& p : m_data.products()) {
        if (p.taxIds == std::vector<int64_t>{1, 4} && !chocolate)
            chocolate = &p;
    }
    ASSERT_NE(chocolate, nullptr);
    FakeJson payload = cashSale(freshUuid(), 88.19, 1);
    // Only the product is swapped: the price stays the 88.19 given to cashSale, whatever the
    // product's list price is.
    payload["lines"][0]["product_id"] = chocolate->id;
    payload["expected_total"] = 88.69;
    payload["payments"] = {{{"payment_method_id", 2}, {"amount", 88.69}}};
    const FakeJson order = m_odoo.executeKw("submit_order", {1, payload})["result"];
    ASSERT_TRUE(order.is_object());
    // 88.19 + 0.50 = 88.69 holds the VAT, and 88.69 / 1.2 = 73.91 is its base, leaving 14.78 of
    // VAT. The eco-tax is part of that base but not of the untaxed amount: 73.91 - 0.50 = 73.41.
    // The tax is 14.78 + 0.50 = 15.28.
    EXPECT_EQ(order["amount_untaxed"], 73.41);
    EXPECT_EQ(order["amount_tax"], 15.28);
    EXPECT_EQ(order["amount_total"], 88.69);
    ASSERT_EQ(order["tax_groups"].size(), 2u) << order["tax_groups"].dump();
    EXPECT_EQ(order["tax_groups"][0]["name"], "TVA 20%");
    EXPECT_EQ(order["tax_groups"][0]["base"], 73.91);
    EXPECT_EQ(order["tax_groups"][0]["amount"], 14.78);
    EXPECT_EQ(order["tax_groups"][1]["name"], "Écotaxe");
    EXPECT_EQ(order["tax_groups"][1]["amount"], 0.5);
    EXPECT_EQ(m_odoo.pricingMismatches(), FakeJson::array());
}

// Every tax mix of the shop, without and with each fiscal position, sold, returned and with a line discount, alone
// and all mixes in one sale: the server's untaxed amount, tax, total, line totals and tax groups are the till's.
TEST_F(FakeOdooPricing, EveryTaxMixOfTheShopIsPricedAsTheTillPricesIt) {
    // Keyed by the exact list of tax ids. An entry exists only once a product is added to it, so
    // front() and back() below are valid.
    std::map<std::vector<int64_t>, std::vector<const fake::FakeProduct*>> mixes;
    for (const auto& p : m_data.products())
        mixes[p.taxIds].push_back(&p);
    // Guards the coverage: with fewer mixes in the data set the loops would still pass while
    // testing less.
    ASSERT_GE(mixes.size(), 7u);
    std::vector<std::optional<int64_t>> fiscals = {std::nullopt};
    for (const auto& f : m_boot["fiscal_positions"])
        fiscals.emplace_back(f["id"].get<int64_t>());

    std::vector<std::string> faults;
    for (const auto& fiscal : fiscals) {
        const std::string where = "fiscal position " + (fiscal ? std::to_string(*fiscal) : std::string("none"));
        std::vector<TillPricing::Line> everyMix;
        for (const auto& [taxes, products] : mixes) {
            std::string mix;
            for (int64_t t : taxes)
                mix += std::to_string(t) + " ";
            // Three products of the mix, so that different prices meet each rounding.
            for (size_t k = 0; k < products.size() && k < 3; ++k) {
                const fake::FakeProduct* p = products[k];
                // Three units sold, two returned, and two sold with a discount of 15, each
                // submitted as an order of its own.
                for (const TillPricing::Line& line :
                     {TillPricing::Line{p, 3, 0}, TillPricing::Line{p, -2, 0}, TillPricing::Line{p, 2, 15}}) {
                    for (const std::string& d : differences({line}, fiscal))
                        faults.push_back(where + ", taxes " + mix + ", product " + std::to_string(p->id) + ", qty " +
                                         std::to_string(line.qty) + ", discount " + std::to_string(line.discount) +
                                         ": " + d);
                }
            }
            // The combined sale takes two units of the mix's first product and returns one
            // discounted unit of its last, so positive and negative amounts meet in the same tax
            // groups. A mix with one product uses it for both.
            everyMix.push_back({products.front(), 2, 0});
            everyMix.push_back({products.back(), -1, 10});
        }
        for (const std::string& d : differences(everyMix, fiscal))
            faults.push_back(where + ", every mix in one sale: " + d);
    }
    // One broken rule can fail in many combinations, so the message gives the full count but only
    // the first 15 texts.
    std::string shown;
    for (size_t i = 0; i < faults.size() && i < 15; ++i)
        shown += faults[i] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " differences, the first:\n" << shown;
    EXPECT_EQ(m_odoo.pricingMismatches(), FakeJson::array());
}

// Eco-taxed goods (the eco-tax beside the included VAT, and in a group with the added VAT) and goods without it,
// under each fiscal position, with the 10 DH reward, priced by the till's own calculator: the reward takes 10,00,
// the eco-tax stays what the goods owe, and the server's order is the till's to the cent, reward lines and tax
// groups included; so are the ticket printed from it and the session's report.
TEST_F(FakeOdooPricing, AFixedRewardOnEcoTaxedGoodsIsTheTillsOnTheServer) {
    CartCalculator calc{PosBootstrap(m_boot)};
    calc.setProgram(LoyaltyProgramDef::fromBootstrap(m_boot).at(0));
    std::vector<const fake::FakeProduct*> goods;
    // Takes the first product of each mix that is not sold by weight, as the quantities below are
    // whole units.
    for (const std::vector<int64_t>& mix : {std::vector<int64_t>{1, 4}, {6}, {2}}) {
        for (const auto& p : m_data.products()) {
            if (p.taxIds == mix && !p.toWeight) {
                goods.push_back(&p);
                break;
            }
        }
    }
    ASSERT_EQ(goods.size(), 3u);
    // Adds up the groups by name and gives 0 when there is none, hence the later check that the
    // amount is above 0.
    const auto ecoTax = [](const std::vector<TaxGroupTotal>& groups) {
        double amount = 0;
        for (const TaxGroupTotal& g : groups)
            amount += g.name == "Écotaxe" ? g.amount : 0.0;
        return amount;
    };

    std::vector<std::optional<int64_t>> fiscals = {std::nullopt};
    for (const auto& f : m_boot["fiscal_positions"])
        fiscals.emplace_back(f["id"].get<int64_t>());
    // Declared outside the loop so that each sale goes on from the next customer and none is used
    // twice.
    auto partner = m_data.partners().begin();
    double sales = 0, taxes = 0;
    for (const auto& fiscal : fiscals) {
        const std::string where = "fiscal position " + (fiscal ? std::to_string(*fiscal) : std::string("none"));
        // A customer of the shop with points enough, one per sale.
        double balance = 0;
        // The increment runs before the balance is tested, so the loop ends one past the customer
        // found: if the first has enough points, partner already points to the second. That is why
        // partner - 1 is used below.
        for (; partner != m_data.partners().end() && balance < 100; ++partner) {
            balance = m_odoo.executeKw("get_loyalty_balance", {1, partner->record["id"]})["result"][0]["points"];
        }
        ASSERT_GE(balance, 100);
        Cart cart(1, fiscal);
        cart.partner = Partner((partner - 1)->record);
        cart.loyaltyPoints = balance;
        // Quantities are 1, 2 and 3, in the order of the goods.
        for (size_t k = 0; k < goods.size(); ++k)
            cart.add(Product(fake::FakeDataSet::productRecord(*goods[k])), false, static_cast<double>(k + 1));
        // The same cart is priced first without the reward, as the baseline for the total and the
        // eco-tax.
        const CartTotals plain = calc.compute(cart);
        cart.rewardRequests = {{1}};
        const CartTotals till = calc.compute(cart);
        ASSERT_FALSE(till.loyalty->errorCode.has_value()) << where;
        // Reward lines carry negative totals, so subtracting them gives a positive amount. The 10
        // may be spread over several lines, so only their sum is checked.
        double taken = 0;
        for (const ComputedRewardLine& line : till.rewardLines)
            taken -= line.totalIncluded;
        EXPECT_NEAR(taken, 10, 1e-9) << where;
        EXPECT_NEAR(till.total, plain.total - 10, 1e-9) << where;
        EXPECT_NEAR(ecoTax(till.taxGroups), ecoTax(plain.taxGroups), 1e-9) << where;
        // Without this, the comparison above would also hold if both amounts were zero.
        EXPECT_GT(ecoTax(till.taxGroups), 0) << where;

        FakeJson payload = cashSale(freshUuid());
        payload["partner_id"] = cart.partner->id();
        payload["fiscal_position_id"] = fiscal ? FakeJson(*fiscal) : FakeJson(false);
        payload["expected_total"] = till.total;
        payload["lines"] = FakeJson::array();
        // Only the goods are sent. The reward is requested by id further down, so the server has
        // to work out its reward lines itself and they can be compared with the till's.
        for (const ComputedLine& line : till.lines) {
            payload["lines"].push_back({{"uuid", freshUuid()},
                                        {"product_id", line.line.product.id()},
                                        {"qty", line.line.qty},
                                        {"discount", 0.0},
                                        {"price_unit", line.unitPrice},
                                        {"price_manual", false},
                                        {"customer_note", nullptr}});
        }
        payload["loyalty"] = {{"enabled", true}, {"program_id", 1}, {"rewards", {{{"reward_id", 1}}}}};
        payload["payments"] = {{{"payment_method_id", 2}, {"amount", till.total}}};
        const FakeJson reply = m_odoo.executeKw("submit_order", {1, payload});
        ASSERT_TRUE(reply.contains("result") && reply["result"].is_object()) << where << ": " << reply.dump();
        const FakeJson& order = reply["result"];
        EXPECT_NEAR(order["amount_total"].get<double>(), till.total, 1e-9) << where;
        EXPECT_NEAR(order["amount_tax"].get<double>(), till.tax, 1e-9) << where;
        // Collected in the server's order and compared exactly, so the number, order and unit
        // price of the reward lines must all match.
        std::vector<double> rewardPrices;
        for (const auto& line : order["lines"]) {
            if (line["is_reward_line"] == true)
                rewardPrices.push_back(line["price_unit"].get<double>());
        }
        std::vector<double> tillPrices;
        for (const ComputedRewardLine& line : till.rewardLines)
            tillPrices.push_back(line.reward.unitPrice);
        EXPECT_EQ(rewardPrices, tillPrices) << where;
        ASSERT_EQ(order["tax_groups"].size(), till.taxGroups.size()) << where << ": " << order["tax_groups"].dump();
        for (size_t g = 0; g < till.taxGroups.size(); ++g) {
            EXPECT_EQ(order["tax_groups"][g]["name"], till.taxGroups[g].name) << where;
            EXPECT_NEAR(order["tax_groups"][g]["amount"].get<double>(), till.taxGroups[g].amount, 1e-9)
                << where << ", " << till.taxGroups[g].name;
        }
        // The ticket is built from the server's order, not from the till's totals, so this covers
        // the reading of the reply as well.
        double printedEcoTax = 0;
        for (const ReceiptTaxGroup& g : ReceiptData::fromServer(order).taxGroups)
            printedEcoTax += g.name == QStringLiteral("Écotaxe") ? g.amount : 0.0;
        EXPECT_NEAR(printedEcoTax, ecoTax(till.taxGroups), 1e-9) << where << ": the ticket's eco-tax";
        sales += till.total;
        taxes += till.tax;
    }
    EXPECT_EQ(m_odoo.pricingMismatches(), FakeJson::array());
    // The session holds just the sales made in this test, so its totals must equal the sums
    // gathered over the loop.
    const FakeJson z = m_odoo.executeKw("session_report", {1, 1}, {{"details", true}})["result"];
    EXPECT_NEAR(z["sales_total"].get<double>(), sales, 1e-9) << z.dump();
    EXPECT_NEAR(z["tax_total"].get<double>(), taxes, 1e-9) << z.dump();
}

// A total from the till that differs from the server's is told and kept, never folded into the stored tax.
TEST_F(FakeOdooPricing, ADifferentTotalFromTheTillIsReportedNotFolded) {
    FakeJson payload = cashSale(freshUuid(), 10, 2);
    // Two units at 10 make 20.00, so the till's figure is 0.03 too high, while the payment matches
    // the real total.
    payload["expected_total"] = 20.03;
    payload["payments"] = {{{"payment_method_id", 1}, {"amount", 20.0}}};
    const FakeJson order = m_odoo.executeKw("submit_order", {1, payload})["result"];
    ASSERT_TRUE(order.is_object());
    EXPECT_EQ(order["amount_total"], 20.0);
    // The 0.03 must not turn up here: the tax stays 0 and the difference appears only in the
    // mismatch list, with both totals.
    EXPECT_EQ(order["amount_tax"], 0.0);
    const FakeJson mismatches = m_odoo.pricingMismatches();
    ASSERT_EQ(mismatches.size(), 1u) << mismatches.dump();
    EXPECT_EQ(mismatches[0]["uuid"], payload["uuid"]);
    EXPECT_EQ(mismatches[0]["expected_total"], 20.03);
    EXPECT_EQ(mismatches[0]["amount_total"], 20.0);
    // Kept across a crash, as the orders are.
    m_odoo.restart();
    EXPECT_EQ(m_odoo.pricingMismatches().size(), 1u);
}

// A refund that gives nothing back records no payment, so the session's report counts no cash payment for it.
TEST_F(FakeOdooPricing, ARefundOfNothingRecordsNoPayment) {
    FakeJson payload = cashSale(freshUuid(), 0, 1);
    // A payment of zero is sent on purpose; the stored sale must drop it, as the refund must.
    payload["payments"] = {{{"payment_method_id", 1}, {"amount", 0.0}}};
    const FakeJson sale = m_odoo.executeKw("submit_order", {1, payload})["result"];
    ASSERT_TRUE(sale.is_object());
    EXPECT_EQ(sale["payments"], FakeJson::array());
    const FakeJson refund =
        m_odoo.executeKw("refund_order", {1, sale["id"]},
                         {{"payment_method_id", 1}, {"employee_id", 1}, {"terminal", "Caisse 1"}})["result"];
    ASSERT_TRUE(refund.is_object()) << refund.dump();
    EXPECT_EQ(refund["payments"], FakeJson::array());
    // Negating a zero amount gives -0.0, which compares equal to 0.0, so only the sign bit can
    // tell them apart.
    EXPECT_FALSE(std::signbit(refund["amount_paid"].get<double>()));
    const FakeJson report = m_odoo.executeKw("session_report", {1, 1}, {{"details", false}})["result"];
    // The refund itself still counts, even though it moved no money.
    EXPECT_EQ(report["refund_count"], 1);
    for (const auto& p : report["payments"])
        EXPECT_EQ(p["count"], 0) << report["payments"].dump();
}

}  // namespace
}  // namespace corvel
