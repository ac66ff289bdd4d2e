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
};

}  // namespace corvel
