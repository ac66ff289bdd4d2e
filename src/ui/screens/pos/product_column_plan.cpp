/*
 * Stateless arithmetic that shares a short column's height between the category bar and the tiles,
 * and picks a search hint by width.
 */
#include "ui/screens/pos/product_column_plan.h"

#include <algorithm>

namespace corvel {

int ProductColumnPlan::categoryRoom(int shared, int leastRow) {
    if (shared <= 0) {
        return 0;
    }
    // With 300 shared and a least row of 200, this is min(150, 100) = 100. The floor of 1 keeps a
    // cramped column from returning 0, which means no limit.
    return std::max(1, std::min(shared / 2, shared - leastRow));
}

int ProductColumnPlan::searchHint(const std::vector<int>& widths, int room) {
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] <= room) {
            return int(i);
        }
    }
    return int(widths.size()) - 1;
}

int ProductColumnPlan::rowHeight(int full, int least, int room) {
    if (room >= full) {
        return full;
    }
    return std::max(std::min(least, full), room);
}

}  // namespace corvel
