/*
 * Checks that a cart can be parked as a HeldOrder, written as JSON, read back and unpacked into
 * another cart. The full path is fromCart, toJson, fromJson and restoreInto, the last finding
 * products by id through a lookup made from a chosen list; some tests start from JSON written by
 * hand. Wrong types in the head of the sale are refused by fromJson, while a line without its
 * quantity passes there and is refused by restoreInto, before the cart changes.
 */
#include <gtest/gtest.h>

#include <map>

#include "cart_fixture.h"
#include "core/json_type_error.h"
#include "domain/pos/held_order.h"

using namespace corvel;
using corvel::test::customer;
using corvel::test::product;

namespace {

// The catalogue as it is when the sale is recalled.
HeldOrder::ProductLookup catalogue(std::vector<Product> products) {
    // A repeated id keeps its first product, because emplace does not overwrite.
    std::map<int64_t, Product> byId;
    for (const Product& p : products) {
        byId.emplace(p.id(), p);
    }
    // The map is captured by copy: the lookup is called after this function has returned and its
    // local map is gone.
    return [byId](int64_t id) -> std::optional<Product> {
        auto found = byId.find(id);
        return found == byId.end() ? std::nullopt : std::optional<Product>(found->second);
    };
}

// One plain line, one return with a blank custom name, and one line with its optional fields
// filled in, which the round trip compares one by one.
Cart threeLineSale() {
    Cart cart(1, 6);
    cart.add(product(1, 5), false, 2);
    CartLine& second = cart.add(product(2, 3), false, -1);
    second.customName = "   ";
    CartLine& third = cart.add(product(3, 7), false);
    third.discount = 10;
    third.manualPrice = 6.5;
    third.customerNote = "wrap it";
    third.scannedBarcode = "2300003000650";
    third.discountBarcode = "D10";
    third.customName = "Gift box";
    cart.partner = customer();
    cart.toInvoice = true;
    cart.note = "call first";
    // These three get values so that the round trip can show they do not travel with the parked
    // sale.
    cart.loyaltyPoints = 40;
    cart.rewardRequests = {LoyaltyRewardRequest{8}};
    cart.reservedSequence = 4;
    return cart;
}

}  // namespace

TEST(HeldOrder, RoundTripThroughJsonRestoresWhatIsStillSold) {
    const Cart original = threeLineSale();
    // The odd 120 ms shows that created_at keeps its milliseconds.
    const ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5, 120), Qt::UTC));
    const HeldOrder held = HeldOrder::fromCart(original, "#1 09:30 · Nadia", 42.5, clock);

    const Json json = held.toJson();
    EXPECT_EQ(json["created_at"], "2026-12-14T09:30:05.120Z");
    // Unset edit references are left out of the JSON altogether, not written as null.
    EXPECT_FALSE(json.contains("edit_uuid"));
    EXPECT_FALSE(json.contains("edit_name"));
    // A blank custom name does not hide the product's own name: "name" holds the latter,
    // "custom_name" the blanks as typed.
    EXPECT_EQ(json["lines"][1]["name"], "Product 2");
    EXPECT_EQ(json["lines"][1]["custom_name"], "   ");
    EXPECT_FALSE(json["lines"][0].contains("uuid"));

    // Through text, as the local store keeps it; product 2 has left the catalogue since.
    const HeldOrder read = HeldOrder::fromJson(Json::parse(json.dump()));
    // Writing the read order again must give the same JSON, so nothing the format holds is lost in
    // reading.
    EXPECT_EQ(read.toJson(), json);
    EXPECT_EQ(read.partnerName(), "Nadia");
    // The return counts as -1, and product 2 still counts: the catalogue is consulted only when
    // restoring.
    EXPECT_EQ(read.itemCount(), 2 - 1 + 1);

    Cart cart;
    // Values other than the sale's 40 and 4, so that overwriting them would show below.
    cart.loyaltyPoints = 99;
    cart.reservedSequence = 3;
    // The lookup does not know product 2, so its line is dropped and counted in the result: three
    // stored lines, two restored.
    const int skipped = read.restoreInto(cart, catalogue({product(1, 5), product(3, 7)}));
    EXPECT_EQ(skipped, 1);
    ASSERT_EQ(cart.lines.size(), 2u);
    EXPECT_EQ(cart.lines[0].product.id(), 1);
    EXPECT_EQ(cart.lines[0].qty, 2);
    const CartLine& gift = cart.lines[1];
    EXPECT_EQ(gift.qty, 1);
    EXPECT_EQ(gift.discount, 10);
    EXPECT_EQ(gift.manualPrice, 6.5);
    EXPECT_EQ(gift.customerNote, "wrap it");
    EXPECT_EQ(gift.scannedBarcode, "2300003000650");
    EXPECT_EQ(gift.discountBarcode, "D10");
    EXPECT_EQ(gift.customName, "Gift box");
    // The last restored line ends up selected, under a fresh uuid, since the JSON carries none.
    EXPECT_EQ(cart.selectedUuid, gift.uuid);
    EXPECT_NE(gift.uuid, original.lines[2].uuid);
    EXPECT_EQ(cart.partner->id(), 7);
    EXPECT_TRUE(cart.toInvoice);
    EXPECT_EQ(cart.pricelistId, 1);
    EXPECT_EQ(cart.fiscalPositionId, 6);
    EXPECT_EQ(cart.note, "call first");
    // Loyalty and the reserved sequence belong to the cart, not to the parked sale.
    EXPECT_EQ(cart.loyaltyPoints, 99);
    EXPECT_EQ(cart.reservedSequence, 3);
    EXPECT_TRUE(cart.rewardRequests.empty());
}

TEST(HeldOrder, ASaleThatReplacesAnOrderKeepsItsReference) {
    Cart cart;
    cart.add(product(1, 5), false);
    cart.editUuid = "0b6a1c1e-0000-4000-8000-000000000001";
    cart.editName = "Shop/0042";
    const Json json = HeldOrder::fromCart(cart, "current", 5).toJson();
    EXPECT_EQ(json["edit_uuid"], "0b6a1c1e-0000-4000-8000-000000000001");
    EXPECT_EQ(json["edit_name"], "Shop/0042");

    Cart restored;
    HeldOrder::fromJson(json).restoreInto(restored, catalogue({product(1, 5)}));
    EXPECT_EQ(restored.editUuid, cart.editUuid);
    EXPECT_EQ(restored.editName, cart.editName);
}

TEST(HeldOrder, AnInvoiceNeedsACustomer) {
    // A partner of false reads as no customer.
    const Json json = {{"id", "h1"},
                       {"created_at", "2026-12-14T09:30:05.000Z"},
                       {"to_invoice", true},
                       {"partner", false},
                       {"lines", Json::array()}};
    const HeldOrder held = HeldOrder::fromJson(json);
    EXPECT_FALSE(held.partnerName().has_value());
    Cart cart;
    EXPECT_EQ(held.restoreInto(cart, catalogue({})), 0);
    // The invoice flag is dropped when there is no customer to invoice, although the stored sale
    // asked for it.
    EXPECT_FALSE(cart.toInvoice);
    EXPECT_FALSE(cart.selectedUuid.has_value());
}

TEST(HeldOrder, ReadingDefaultsAndRefusals) {
    // Only the id and the time are required, and the time may come without milliseconds.
    const HeldOrder minimal = HeldOrder::fromJson({{"id", "h1"}, {"created_at", "2026-12-14T09:30:05Z"}});
    EXPECT_EQ(minimal.label(), "");
    EXPECT_EQ(minimal.note(), "");
    EXPECT_EQ(minimal.total(), 0);
    EXPECT_TRUE(minimal.lines().empty());
    EXPECT_EQ(minimal.createdAt(), QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5), Qt::UTC));

    const Json good = {{"id", "h1"}, {"created_at", "2026-12-14T09:30:05.000Z"}};
    // Apart from the first two, which lack a required key, each entry has both and spoils one
    // value, so a refusal can be traced to it.
    const std::vector<std::pair<const char*, Json>> bad = {
        {"no id", {{"created_at", "2026-12-14T09:30:05.000Z"}}},
        {"no created_at", {{"id", "h1"}}},
        {"created_at not a time", {{"id", "h1"}, {"created_at", "yesterday"}}},
        {"total as text",
         [&] {
             Json j = good;
             j["total"] = "12";
             return j;
         }()},
        {"pricelist as text",
         [&] {
             Json j = good;
             j["pricelist_id"] = "1";
             return j;
         }()},
        {"fiscal position as real",
         [&] {
             Json j = good;
             j["fiscal_position_id"] = 1.5;
             return j;
         }()},
        {"line not a map",
         [&] {
             Json j = good;
             j["lines"] = Json::array({1});
             return j;
         }()},
        {"total beyond any sale, which would print as hundreds of digits",
         [&] {
             Json j = good;
             // A valid JSON number, refused for its size and not for its type.
             j["total"] = 1e300;
             return j;
         }()},
        {"edit_uuid not text",
         [&] {
             Json j = good;
             j["edit_uuid"] = 3;
             return j;
         }()},
    };
    for (const auto& [what, json] : bad) {
        EXPECT_THROW(HeldOrder::fromJson(json), JsonTypeError) << what;
    }
}

TEST(HeldOrder, ABadStoredLineLeavesTheCartUntouched) {
    const Json json = {{"id", "h1"},
                       {"created_at", "2026-12-14T09:30:05.000Z"},
                       {"note", "held note"},
                       {"lines", Json::array({{{"product_id", 1}, {"qty", 1}}, {{"product_id", 2}}})}};
    // The second line has no qty, yet reading succeeds: the lines' quantities are not checked
    // until the sale is restored.
    const HeldOrder held = HeldOrder::fromJson(json);
    Cart cart;
    cart.add(product(5, 1), false);
    cart.note = "mine";
    const QString selected = *cart.selectedUuid;
    // Both products are known, so the missing quantity is what throws and not a skipped line. The
    // first line is good, and it must not be left behind in the cart either.
    EXPECT_THROW(held.restoreInto(cart, catalogue({product(1, 5), product(2, 3)})), JsonTypeError);
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.note, "mine");
    EXPECT_EQ(cart.selectedUuid, selected);
}

TEST(HeldOrder, ItemCountAddsQuantitiesWithReturnsNegative) {
    const HeldOrder held = HeldOrder::fromJson(
        {{"id", "h1"},
         {"created_at", "2026-12-14T09:30:05.000Z"},
         {"lines",
          Json::array({{{"product_id", 1}, {"qty", 2}}, {{"product_id", 2}, {"qty", -1}}, {{"product_id", 3}}})}});
    // 2 - 1 + 0: a line without a quantity adds nothing.
    EXPECT_EQ(held.itemCount(), 1);
}
