#pragma once

#include <optional>

#include "customer_display/display_sale.h"
#include "customer_display/display_state.h"
#include "data/models/partner.h"
#include "domain/pos/cart_totals.h"
#include "state/last_sale.h"

namespace corvel {

// The display state of a sale, from its computed totals.
class DisplayStateBuilder {
public:
    // Amounts include taxes unless the "show_taxes" setting is on and the point of sale shows prices untaxed.
    static bool amountsWithTaxes(bool showTaxesSetting, bool taxIncludedDisplay);

    // The finished sale as the customer settled it, in the figures every other screen shows: the total, the cash
    // rounding, and the change, which add up to the tendered amount.
    static DisplaySale finishedSale(const LastSale& sale);
    // The finished sale the display thanks the customer for; none for a sale whose payment the server has in no
    // record (it held the order, paid, before this sale reached it): that money is to be given back, not thanked for.
    static std::optional<DisplaySale> thankedSale(const LastSale* sale);

    // The active state of a sale: its computed lines, then its reward lines, with the customer and the last sale.
    static DisplayState build(const CartTotals& totals, const std::optional<Partner>& customer, bool withTaxes,
                              std::optional<DisplaySale> lastSale);
};

}  // namespace corvel
