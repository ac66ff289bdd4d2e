#pragma once

namespace corvel {

// How the cart and the advertising share the display during a sale: the cart takes what its total, count and
// savings need whole, and at least its share of the width; the advertising takes the rest, and gives way
// altogether where that is too narrow to show a picture.
class DisplaySplit {
public:
    static constexpr double kCartShare = 0.6;
    static constexpr int kSmallestAds = 200;

    // The advertising's width on a display displayWidth wide whose cart needs cartNeeds; 0: no advertising.
    static int adsWidth(int displayWidth, int cartNeeds);
};

}  // namespace corvel
