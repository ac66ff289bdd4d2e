#include "ui/controls/toast_placement.h"

#include <algorithm>
#include <cstdlib>

namespace corvel {

namespace {

qint64 coveredArea(const QRect& bar, const std::vector<QRect>& avoided) {
    qint64 sum = 0;
    for (const QRect& rect : avoided) {
        const QRect common = bar.intersected(rect);
        if (!common.isEmpty()) {
            sum += qint64(common.width()) * common.height();
        }
    }
    return sum;
}

struct Candidate {
    QRect rect;
    qint64 cost;
};

// Every place worth trying for a bar of that size: the foot and the top of the area, and beside each avoided
// rectangle, across the middle and both edges; the nearer to the foot's middle, the better.
std::vector<Candidate> candidates(const ToastPlacement::Inputs& in, const std::vector<QRect>& avoided, QSize size) {
    const int left = in.margin;
    const int right = in.area.width() - in.margin - size.width();
    const int top = in.margin;
    const int bottom = in.area.height() - in.bottomInset - in.margin - size.height();
    const int middle = (in.area.width() - size.width()) / 2;
    std::vector<int> xs{middle, left, right};
    std::vector<int> ys{bottom, top};
    for (const QRect& rect : avoided) {
        xs.push_back(rect.right() + 1 + in.margin);
        xs.push_back(rect.left() - in.margin - size.width());
        ys.push_back(rect.bottom() + 1 + in.margin);
        ys.push_back(rect.top() - in.margin - size.height());
    }
    std::vector<Candidate> found;
    found.reserve(xs.size() * ys.size());
    for (const int y : ys) {
        if (y < top || y > bottom) {
            continue;
        }
        for (const int x : xs) {
            if (x < std::min(left, middle) || x > std::max(right, middle)) {
                continue;
            }
            // Moving up costs more than moving aside: the foot is where the cashier looks for messages.
            const qint64 cost = qint64(bottom - y) * 4 + std::abs(x - middle);
            found.push_back({QRect(QPoint(x, y), size), cost});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    return found;
}

}  // namespace

ToastPlacement::Placement ToastPlacement::place(const Inputs& inputs) {
    if (inputs.sizes.empty()) {
        return {};
    }
    std::vector<QRect> first = inputs.avoided;
    first.insert(first.end(), inputs.tiles.begin(), inputs.tiles.end());
    std::vector<std::vector<QRect>> groups{first};
    groups.insert(groups.end(), inputs.lesser.begin(), inputs.lesser.end());
    std::vector<QRect> every;
    for (const std::vector<QRect>& group : groups) {
        every.insert(every.end(), group.begin(), group.end());
    }
    for (size_t kept = groups.size(); kept > 0; --kept) {
        std::vector<QRect> avoided;
        for (size_t i = 0; i < kept; ++i) {
            avoided.insert(avoided.end(), groups[i].begin(), groups[i].end());
        }
        for (const QSize& size : inputs.sizes) {
            for (const Candidate& candidate : candidates(inputs, every, size)) {
                const bool free = std::none_of(avoided.begin(), avoided.end(),
                                               [&](const QRect& rect) { return rect.intersects(candidate.rect); });
                if (free) {
                    return {candidate.rect, true};
                }
            }
        }
    }
    // The bar hides as little as it can of the first rectangles, then of the tiles, then of each lesser group in
    // turn, the foot winning ties.
    const QSize size = inputs.sizes.front();
    std::vector<std::vector<QRect>> ranked{inputs.avoided, inputs.tiles};
    ranked.insert(ranked.end(), inputs.lesser.begin(), inputs.lesser.end());
    QRect best;
    std::vector<qint64> least;
    for (const Candidate& candidate : candidates(inputs, every, size)) {
        std::vector<qint64> covered;
        for (const std::vector<QRect>& group : ranked) {
            covered.push_back(coveredArea(candidate.rect, group));
        }
        if (best.isNull() || covered < least) {
            least = covered;
            best = candidate.rect;
        }
    }
    if (best.isNull()) {
        // An area smaller than the bar: at its foot, from its start.
        const int room = inputs.area.height() - inputs.bottomInset;
        best = QRect(QPoint(inputs.margin, std::max(0, room - inputs.margin - size.height())), size);
    }
    return {best, false};
}

}  // namespace corvel
