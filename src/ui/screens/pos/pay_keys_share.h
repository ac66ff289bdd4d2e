#pragma once

namespace corvel {

// How the cash key and the card key share their row, without widgets: three parts to two where both names fit
// whole; where one name needs more (a long method's name at a large zoom), it borrows from the other key down to
// what the other's own name needs. Sizes are in pixels, the spacing between the keys left out.
class PayKeysShare {
public:
    struct Widths {
        int cash = 0;
        int card = 0;
    };
    static Widths share(int row, int cashLeast, int cardLeast);
    // The same, where both names fit the row at their full size (their key hints left out): each key keeps at least
    // that, so that neither name is drawn much smaller than the other's (on a narrow till at 140 %, the card's name
    // came out at two thirds of the cash key's); else as above, down to the least widths.
    static Widths share(int row, int cashLeast, int cardLeast, int cashFull, int cardFull);
};

}  // namespace corvel
