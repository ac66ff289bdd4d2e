/*
 * Checks how a Cart edits its lines and follows the selected one, and what a CartLine displays and
 * writes as Json. add creates a line or, when a merge is asked for, raises the quantity of a
 * matching plain line; setQty and remove find lines by uuid. The selection is itself a uuid, so it
 * has to be updated when a line is added or the selected one goes away.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>

#include "cart_fixture.h"
#include "domain/pos/cart.h"

using namespace corvel;
using corvel::test::customer;
using corvel::test::product;

TEST(Cart, MergingAddsToThePlainLineOfTheSameProductAndSelectsIt) {
    Cart merged;
    merged.add(product(1, 5), true);
    merged.add(product(2, 3), true);
    // Finds product 1 in the first line, raises it from 1 to 3 and returns that line, moving the
    // selection back from product 2. With false, as below, no match is looked for and the newest
    // line is selected.
    CartLine& again = merged.add(product(1, 5), true, 2);
    ASSERT_EQ(merged.lines.size(), 2u);
    EXPECT_EQ(again.qty, 3);
    EXPECT_EQ(merged.selectedLine()->uuid, merged.lines[0].uuid);

    Cart separate;
    separate.add(product(1, 5), false);
    separate.add(product(1, 5), false);
    ASSERT_EQ(separate.lines.size(), 2u);
    EXPECT_EQ(separate.selectedUuid, separate.lines[1].uuid);
}

TEST(Cart, LinesSetApartNeverReceiveAMerge) {
    struct Case {
        const char* what;
        std::function<void(CartLine&)> setApart;
    };
    // Each case changes one field of the stored line through the reference that add returns. If
    // the next unit were merged, it would take on that discount, note or price. A manual price of
    // 0.0 counts as set, so a line given away is kept apart too.
    const std::vector<Case> cases = {
        {"discount", [](CartLine& l) { l.discount = 5; }},
        {"note", [](CartLine& l) { l.customerNote = "no ice"; }},
        {"custom name", [](CartLine& l) { l.customName = "Gift"; }},
        {"manual price", [](CartLine& l) { l.manualPrice = 0.0; }},
        {"scanned barcode", [](CartLine& l) { l.scannedBarcode = "2100001000500"; }},
        {"discount barcode", [](CartLine& l) { l.discountBarcode = "DISC10"; }},
    };
    for (const Case& c : cases) {
        Cart cart;
        c.setApart(cart.add(product(1, 5), true));
        cart.add(product(1, 5), true);
        EXPECT_EQ(cart.lines.size(), 2u) << c.what;
        EXPECT_EQ(cart.lines[0].qty, 1) << c.what;
    }

    // Weighed goods need no changed field to stay apart: each add makes its own line, even with a
    // merge asked for.
    Cart weighed;
    weighed.add(product(9, 5, {}, true), true);
    weighed.add(product(9, 5, {}, true), true);
    EXPECT_EQ(weighed.lines.size(), 2u);
}

// -2 + 1 gives -1, and one more gives 0. A merge that reaches zero keeps the line, unlike setQty
// with 0, which removes it.
TEST(Cart, AReturnLineMergesTowardsZeroAndStaysAtZero) {
    Cart cart;
    cart.add(product(1, 5), true, -2);
    cart.add(product(1, 5), true);
    EXPECT_EQ(cart.lines.at(0).qty, -1);
    cart.add(product(1, 5), true);
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.lines[0].qty, 0);
}

TEST(Cart, QuantityRemovalAndSelection) {
    Cart cart;
    // The uuids are copied out of the lines so that they can still be used after those lines are
    // removed.
    const QString a = cart.add(product(1, 5), false).uuid;
    const QString b = cart.add(product(2, 5), false).uuid;
    const QString c = cart.add(product(3, 5), false).uuid;

    cart.setQty(a, 4);
    EXPECT_EQ(cart.lines[0].qty, 4);
    EXPECT_EQ(cart.selectedUuid, c) << "a new quantity keeps the selection";
    // An unknown uuid changes nothing and adds no line.
    cart.setQty("no-such-line", 9);
    EXPECT_EQ(cart.lines.size(), 3u);

    cart.remove(a);  // not selected
    EXPECT_EQ(cart.selectedUuid, c);
    cart.setQty(c, 0);  // selected: the selection moves to the last remaining line
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.selectedUuid, b);
    cart.remove(b);
    EXPECT_TRUE(cart.isEmpty());
    EXPECT_FALSE(cart.selectedUuid.has_value());
    EXPECT_EQ(cart.selectedLine(), nullptr);
}

// Customer, points, requests, note, invoice flag, edit fields and reserved sequence go with the
// sale; pricelist, fiscal position and loyalty program stay. The points are cleared although the
// program is kept, because they are the balance of the customer who leaves.
TEST(Cart, ClearEndsTheSaleButKeepsPricingChoices) {
    Cart cart(1, 5);
    cart.add(product(1, 5), false);
    cart.partner = customer();
    cart.toInvoice = true;
    cart.note = "deliver";
    cart.loyaltyProgramId = 4;
    cart.loyaltyPoints = 120;
    cart.rewardRequests = {LoyaltyRewardRequest{8}};
    cart.editUuid = "u";
    cart.editName = "Shop/0001";
    cart.reservedSequence = 12;

    cart.clear();
    EXPECT_TRUE(cart.lines.empty());
    EXPECT_FALSE(cart.partner || cart.selectedUuid || cart.loyaltyPoints || cart.editUuid || cart.editName ||
                 cart.reservedSequence);
    EXPECT_FALSE(cart.toInvoice);
    EXPECT_TRUE(cart.note.isEmpty());
    EXPECT_TRUE(cart.rewardRequests.empty());
    EXPECT_EQ(cart.pricelistId, 1);
    EXPECT_EQ(cart.fiscalPositionId, 5);
    EXPECT_EQ(cart.loyaltyProgramId, 4);
}

TEST(CartLine, EveryLineGetsItsOwnVersion4Uuid) {
    // Asks for lower case without braces, a 4 opening the third group and 8, 9, a or b opening the
    // fourth, as version 4 requires.
    const QRegularExpression v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const CartLine line(product(1, 5), 1);
        EXPECT_TRUE(v4.match(line.uuid).hasMatch()) << line.uuid.toStdString();
        seen.insert(line.uuid);
    }
    // A set drops duplicates, so 50 entries from 50 lines means no uuid came twice.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(CartLine, DisplayNameAndJson) {
    const CartLine plain(product(1, 5), 2);
    EXPECT_EQ(plain.displayName(), "Product 1");
    const Json plainJson = plain.toJson();
    // The whole text is compared, so an extra key would fail: name, barcode and discount_barcode
    // are left out while unset, whereas manual_price is written as null.
    EXPECT_EQ(plainJson.dump(), Json({{"uuid", plain.uuid.toStdString()},
                                      {"product_id", 1},
                                      {"qty", 2.0},
                                      {"discount", 0.0},
                                      {"manual_price", nullptr},
                                      {"customer_note", ""}})
                                    .dump());

    // A custom name made of blanks falls back to the product name on display, yet toJson writes it
    // unchanged.
    CartLine spaces(
        product(1, 5), 1,
        {.customName = "   ", .customerNote = "gift", .discount = 10, .manualPrice = 4.5, .scannedBarcode = "123"});
    spaces.discountBarcode = "D1";
    EXPECT_EQ(spaces.displayName(), "Product 1");
    const Json json = spaces.toJson();
    EXPECT_EQ(json["manual_price"], 4.5);
    EXPECT_EQ(json["barcode"], "123");
    EXPECT_EQ(json["discount_barcode"], "D1");
    EXPECT_EQ(json["name"], "   ");

    CartLineOptions options;
    options.customName = "  Birthday cake ";
    const CartLine named(product(1, 5), 1, options);
    // Blanks around a custom name are trimmed for display.
    EXPECT_EQ(named.displayName(), "Birthday cake");
}

TEST(Cart, RemovingALineByItsOwnUuidMovesTheSelection) {
    // The screens pass the uuid of the line they show, which lives inside the cart being edited.
    Cart cart;
    cart.add(product(1, 5), false);
    cart.add(product(2, 5), false);
    const QString last = cart.add(product(3, 5), false).uuid;
    cart.selectedUuid = cart.lines[1].uuid;
    // The argument is the uuid stored in the very line being removed. Code that read it through a
    // reference after erasing the line would no longer see the uuid asked for, and the selection
    // could stay on a line that is gone.
    cart.remove(cart.selectedLine()->uuid);
    ASSERT_EQ(cart.lines.size(), 2u);
    EXPECT_EQ(cart.selectedUuid, last);

    cart.selectedUuid = cart.lines[0].uuid;
    // A quantity of 0 removes the line, so the same care about the argument applies on this path.
    cart.setQty(cart.lines[0].uuid, 0);
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.selectedUuid, last);
}
