#include "ui/screens/pos/cart_column_plan.h"

#include <algorithm>

#include "ui/screens/pos/give_way.h"

namespace corvel {

CartColumnPlan::Plan CartColumnPlan::plan(const Rows& rows) {
    const int compact = rows.lineKeysCompact > 0 ? std::min(rows.lineKeys, rows.lineKeysCompact) : rows.lineKeys;
    // The fixed rows are measured at the usual gaps: tightening takes its share back from them, so it is counted
    // once, as an item that gives way, and not a second time inside them.
    const std::vector<bool> gone = GiveWay::reduced(rows.room, rows.fixed - rows.tighten + rows.lines,
                                                    {{rows.quickCash, 0},
                                                     {rows.pay, 0},
                                                     {rows.top, 0},
                                                     {rows.tighten, 0},
                                                     {rows.lineKeys - compact, 0},
                                                     {rows.details, 0},
                                                     {rows.notices, 0},
                                                     {compact, 0}});
    Plan plan;
    plan.quickCash = !gone[0];
    plan.payAside = gone[1] && rows.pay > 0;
    plan.topAside = gone[2] && rows.top > 0;
    plan.tight = gone[3] && rows.tighten > 0;
    plan.lineKeysCompact = gone[4] && compact < rows.lineKeys;
    plan.details = !gone[5];
    plan.notices = !(gone[6] && rows.notices > 0);
    plan.lineKeys = !gone[7];
    return plan;
}

int CartColumnPlan::width(int page, int full, int productsLeast) {
    return page > 0 ? std::min(full, std::max(page / 2, page - productsLeast)) : full;
}

}  // namespace corvel
