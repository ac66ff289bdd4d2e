/*
 * Shortens a line of chips: with room 100, others 20 and two chips of 50 or 10 compact, 120 falls
 * to 80 and only the first is compacted.
 */
#include "ui/screens/pos/header_fit.h"

#include <cstddef>

namespace corvel {

std::vector<bool> HeaderFit::compact(int room, int others, const std::vector<Chip>& chips) {
    int line = others;
    for (const Chip& chip : chips) {
        line += chip.full;
    }
    std::vector<bool> compacted(chips.size(), false);
    for (std::size_t i = 0; i < chips.size() && line > room; ++i) {
        line -= chips[i].full - chips[i].compact;
        compacted[i] = true;
    }
    return compacted;
}

}  // namespace corvel
