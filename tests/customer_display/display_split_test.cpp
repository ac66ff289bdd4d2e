#include <gtest/gtest.h>

#include "customer_display/cart_fit.h"
#include "customer_display/display_split.h"

namespace corvel {
namespace {

TEST(DisplaySplit, TheAdvertisingGivesWayToTheCart) {
    const struct {
        int display;
        int cartNeeds;
        int ads;
    } cases[] = {
        {1280, 500, 512},                    // the cart's share, the advertising the rest
        {1024, 560, 409}, {1024, 700, 324},  // the cart needs more than its share: the advertising narrows
        {800, 520, 280},  {800, 640, 0},     // too narrow for a picture: the advertising gives way
        {800, 900, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        SCOPED_TRACE(c.cartNeeds);
        EXPECT_EQ(DisplaySplit::adsWidth(c.display, c.cartNeeds), c.ads);
    }
}

TEST(CartFit, TheCartShrinksWithAShortMonitorDownToAFloor) {
    const struct {
        int height;
        double scale;
    } cases[] = {
        {1080, 1.0},        {768, 1.0}, {720, 1.0},  // the sizes of the design
        {600, 600.0 / 720},                          // 1024 x 600
        {480, 0.7},         {300, 0.7},              // 800 x 480 and below: the floor
        {0, 1.0},                                    // not laid out yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_DOUBLE_EQ(CartFit::scale(c.height), c.scale);
    }
}

}  // namespace
}  // namespace corvel
