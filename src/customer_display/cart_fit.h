#pragma once

namespace corvel {

// How large the cart panel draws on the monitor it is given. Its sizes are made for a monitor 720 pixels high or
// more; on a shorter one (800 x 480, 1024 x 600) the header, the lines and the totals band (taller in Arabic type)
// would leave room for hardly one line: they all shrink with the height, down to a floor where the type stays
// easy to read from the customer's side of the counter.
class CartFit {
public:
    static constexpr int kFullHeight = 720;
    static constexpr double kLeast = 0.7;

    static double scale(int panelHeight);
};

}  // namespace corvel
