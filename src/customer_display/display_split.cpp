/*
 * Finds the advertising's width by subtraction: on a display 1000 wide, a cart needing 700 leaves
 * 300, while one needing 850 leaves 150, which is under the minimum and becomes 0.
 */
#include "customer_display/display_split.h"

#include <algorithm>
#include <cmath>

namespace corvel {

int DisplaySplit::adsWidth(int displayWidth, int cartNeeds) {
    const int cart = std::max(cartNeeds, static_cast<int>(std::ceil(displayWidth * kCartShare)));
    const int ads = displayWidth - cart;
    return ads >= kSmallestAds ? ads : 0;
}

}  // namespace corvel
