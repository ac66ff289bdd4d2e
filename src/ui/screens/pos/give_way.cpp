/*
 * Takes full minus reduced off the line's sum, item by item from the front, until it fits; the sum
 * may still exceed room when the items run out.
 */
#include "ui/screens/pos/give_way.h"

#include <cstddef>

namespace corvel {

std::vector<bool> GiveWay::reduced(int room, int others, const std::vector<Item>& items) {
    int line = others;
    for (const Item& item : items) {
        line += item.full;
    }
    std::vector<bool> result(items.size(), false);
    for (std::size_t i = 0; i < items.size() && line > room; ++i) {
        line -= items[i].full - items[i].reduced;
        result[i] = true;
    }
    return result;
}

}  // namespace corvel
