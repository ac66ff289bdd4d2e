#pragma once

namespace corvel {

// How the sale screen's cart column keeps its lines in a short window (a large zoom): the cart shows at least
// three lines and the keys that change the selected one. What it holds besides them gives way in this order, each
// only while the lines still lack their room: the quick-cash keys hide (F9 and the payment screen take any
// amount), the payment keys and the toolbar move under the products, the customer's row and the pricelist move
// above and beside the search, the column's gaps and margins tighten, the line keys take a lower form (never under a
// fingertip), the totals' detail rows hide (the receipt and the payment screen show them), then the place kept for
// notices at the column's foot goes (a notice then lies over the cart's other lines, never the selected one). The
// line keys hide only when nothing else is left to give way. The products column takes what moved: its grid and
// category bar keep fewer rows. The rows are measured as any sale may show them, never from the sale in the cart:
// the plan stays the same from the empty cart to the last line, and no key moves as the sale grows.
class CartColumnPlan {
public:
    static constexpr int kLines = 3;

    // Heights in pixels, each with the spacing that comes with it; 0 for a row the sale does not show.
    struct Rows {
        int room = 0;             // the column's height
        int fixed = 0;            // what always stays: margins, dividers, loyalty strip, banner, the total's row
        int lines = 0;            // the room of kLines cart lines (or of the last sale's card)
        int quickCash = 0;        // the quick-cash keys
        int pay = 0;              // the payment keys and the toolbar
        int top = 0;              // the customer's and the pricelist's rows
        int details = 0;          // the totals' detail rows
        int lineKeys = 0;         // the line keys' row under the lines (0 when they stand beside them)
        int lineKeysCompact = 0;  // that row with lower keys (0: no lower form)
        int tighten = 0;          // what tighter gaps and margins give
        int notices = 0;          // the place kept for notices at the column's foot
        bool operator==(const Rows&) const = default;
    };

    struct Plan {
        bool quickCash = true;
        bool payAside = false;
        bool topAside = false;
        bool lineKeysCompact = false;
        bool details = true;
        bool lineKeys = true;
        bool tight = false;   // the column's gaps and margins tighter
        bool notices = true;  // the column keeps the place for notices at its foot
        bool operator==(const Plan&) const = default;
    };

    static Plan plan(const Rows& rows);

    // The column's width in a page of that width (the divider beside it taken off): its full width while the
    // products keep their least width beside it (their search row and the payment keys and toolbar the cart may lend
    // them, whole); on a narrow till at a large zoom (1024 px at 140 and 160 %) it gives way to it, never below half
    // the page, and the page stays within its window. A page not laid out yet (0) gets the full width.
    static int width(int page, int full, int productsLeast);
};

}  // namespace corvel
