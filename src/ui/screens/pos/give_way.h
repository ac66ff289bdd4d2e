#pragma once

#include <vector>

namespace corvel {

// What gives way when a line of the screen (the header's chips, the cart column's rows) is longer than its room:
// the items shrink to their reduced size (a chip to its icon, a secondary row to nothing) one by one in the order
// given, each only while the line is still too long; the others stay whole.
class GiveWay {
public:
    struct Item {
        int full = 0;
        int reduced = 0;
    };

    static std::vector<bool> reduced(int room, int others, const std::vector<Item>& items);
};

}  // namespace corvel
