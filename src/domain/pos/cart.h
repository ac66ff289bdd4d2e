#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/models/partner.h"
#include "data/models/product.h"
#include "domain/loyalty/loyalty_reward_request.h"
#include "domain/pos/cart_line.h"
#include "domain/pos/payment_line.h"

namespace corvel {

// The sale being built on the sale screen: a plain mutable record edited in place by its one owner. It holds no
// prices; the cart calculator derives them from it after every change.
struct Cart {
    std::vector<CartLine> lines;
    std::optional<Partner> partner;
    std::optional<int64_t> pricelistId;
    std::optional<int64_t> fiscalPositionId;
    bool toInvoice = false;
    QString note;
    std::optional<QString> selectedUuid;
    std::optional<int64_t> loyaltyProgramId;
    std::optional<double> loyaltyPoints;  // none until fetched from the server
    std::vector<LoyaltyRewardRequest> rewardRequests;
    std::optional<QString> editUuid;
    std::optional<QString> editName;
    // A receipt number reserved before checkout (for the card terminal): the sale is recorded under exactly this
    // session, login number and sequence, whatever login is current when it is validated.
    std::optional<int64_t> reservedSequence;
    std::optional<int64_t> reservedSessionId;
    std::optional<int64_t> reservedLoginNumber;
    // The card payments of this sale sent to a terminal, whether approved or still unanswered: they go with the
    // cart (and are saved with it), so that after a close or a crash the payment screen asks what became of them
    // under the same reference before anything new is charged.
    std::vector<PaymentLine> terminalPayments;
    // The journaled sale this cart still shows (a sale the server did not confirm yet, kept on screen until it is
    // settled): saved with the cart, so that it is never restored and sold again.
    std::optional<QString> saleUuid;
    // The sale order journaled for this cart whose submission kept the cart (the server's answer was not a
    // confirmation): sent again under this uuid while the cart is unchanged, so the server records it once. Saved
    // with the cart; a new sale order of a changed cart waits until this one is known absent from the server.
    std::optional<QString> saleOrderUuid;

    explicit Cart(std::optional<int64_t> pricelistId = std::nullopt,
                  std::optional<int64_t> fiscalPositionId = std::nullopt)
        : pricelistId(pricelistId), fiscalPositionId(fiscalPositionId) {}

    // Adds to the first line that accepts the product when merging, else appends a line; the line that received
    // the product becomes selected and is returned (valid until the next change of the lines).
    CartLine& add(const Product& product, bool merge, double qty = 1);
    // 0 removes the line; an unknown uuid changes nothing; the selection stays.
    void setQty(const QString& uuid, double qty);
    // By value: callers often pass the uuid of a line of this cart, which the removal itself moves or destroys.
    void remove(QString uuid);
    // Ends the sale; the pricelist, the fiscal position and the loyalty program stay.
    void clear();

    const CartLine* selectedLine() const;
    CartLine* selectedLine();
    // A card payment the terminal holds or approved: the sale is under way even without a line, and whatever
    // empties, replaces or parks the cart would lose the money or charge the customer twice.
    bool holdsCardPayment() const;
    // What the card payments the terminal holds or approved add up to.
    double heldCardAmount() const;
    bool hasLines() const { return !lines.empty(); }
    // Empty: no line and no card payment the terminal holds or approved (an empty cart is saved as nothing).
    bool isEmpty() const { return lines.empty() && !holdsCardPayment(); }
};

}  // namespace corvel
