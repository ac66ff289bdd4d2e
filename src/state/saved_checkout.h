#pragma once

#include "core/json.h"
#include "domain/pos/cart.h"

namespace corvel {

// What the saved cart in progress keeps of its checkout besides its lines: the receipt number reserved for it and
// the card payments sent to a terminal. A program that ends in the middle of a card payment finds them again, so
// the terminal is asked under the same reference and a customer is never charged twice.
class SavedCheckout {
public:
    // None when the cart has neither.
    static std::optional<Json> toJson(const Cart& cart);
    // Takes over what the saved member holds; an entry that cannot be read is left out, the rest still reads.
    static void restoreInto(const Json& saved, Cart& cart);

    static Json paymentToJson(const PaymentLine& line);
    // None when the entry lacks its method, amount or terminal reference.
    static std::optional<PaymentLine> paymentFromJson(const Json& entry);
};

}  // namespace corvel
