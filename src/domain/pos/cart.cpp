/*
 * Edits the cart's lines and moves the selection along with them. Lines are found by uuid, and the
 * selection is an id rather than a pointer, so it stays good when the vector moves its lines. None
 * of these calls recomputes prices, and clear() drops the card payments without asking
 * holdsCardPayment() first.
 */
#include "domain/pos/cart.h"

#include <algorithm>

namespace corvel {

CartLine& Cart::add(const Product& product, bool merge, double qty) {
    if (merge) {
        for (CartLine& line : lines) {
            if (line.canMergeWith(product)) {
                // A return line merged up to 0 stays: the cashier sees it and removes it on purpose.
                line.qty += qty;
                selectedUuid = line.uuid;
                return line;
            }
        }
    }
    lines.emplace_back(product, qty);
    selectedUuid = lines.back().uuid;
    return lines.back();
}

void Cart::setQty(const QString& uuid, double qty) {
    if (qty == 0) {
        remove(uuid);
        return;
    }
    for (CartLine& line : lines) {
        if (line.uuid == uuid) {
            line.qty = qty;
        }
    }
}

void Cart::remove(QString uuid) {
    std::erase_if(lines, [&](const CartLine& line) { return line.uuid == uuid; });
    // The selection moves only when the removed line had it: to the last line left, or to none.
    if (selectedUuid == uuid) {
        selectedUuid = lines.empty() ? std::nullopt : std::optional<QString>(lines.back().uuid);
    }
}

// Resets field by field, because assigning a fresh Cart would also lose pricelistId,
// fiscalPositionId and loyaltyProgramId. A new field that belongs to a single sale has to be reset
// here too, or it leaks into the next one.
void Cart::clear() {
    reservedSequence.reset();
    reservedSessionId.reset();
    reservedLoginNumber.reset();
    terminalPayments.clear();
    saleUuid.reset();
    saleOrderUuid.reset();
    partner.reset();
    selectedUuid.reset();
    loyaltyPoints.reset();
    editUuid.reset();
    editName.reset();
    lines.clear();
    rewardRequests.clear();
    toInvoice = false;
    note.clear();
}

bool Cart::holdsCardPayment() const {
    return std::any_of(terminalPayments.begin(), terminalPayments.end(),
                       [](const PaymentLine& line) { return line.heldByTerminal(); });
}

double Cart::heldCardAmount() const {
    double amount = 0;
    for (const PaymentLine& line : terminalPayments) {
        if (line.heldByTerminal()) {
            amount += line.amount;
        }
    }
    return amount;
}

const CartLine* Cart::selectedLine() const {
    if (!selectedUuid) {
        return nullptr;
    }
    auto found = std::find_if(lines.begin(), lines.end(), [&](const CartLine& l) { return l.uuid == *selectedUuid; });
    // A selected uuid whose line is gone gives null, just as no selection does.
    return found == lines.end() ? nullptr : &*found;
}

CartLine* Cart::selectedLine() {
    // Casting const away is sound because this overload runs only on a cart that is not const.
    return const_cast<CartLine*>(std::as_const(*this).selectedLine());
}

}  // namespace corvel
