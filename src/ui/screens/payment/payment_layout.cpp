/*
 * Fits the payment screen's columns, rows and keys into the pixels available, by arithmetic on
 * measured sizes alone. Each function starts from the wanted layout and gives up one thing at a
 * time, measuring again after each step, so a later sacrifice is made only when the earlier ones
 * were not enough. The order of the steps is therefore the order of importance.
 */
#include "ui/screens/payment/payment_layout.h"

#include <algorithm>
#include <cstdlib>

namespace corvel {

PaymentLayout::ColumnWidths PaymentLayout::columns(const Columns& in) {
    ColumnWidths out{in.methodsWanted, in.actionsWanted, true, true, 0};
    // Negative when there is room to spare; take() then removes nothing.
    const auto over = [&] { return out.methods + out.actions + in.summaryWanted + in.rules - in.window; };
    const auto take = [&](int& width, int least) {
        width -= std::min(std::max(0, over()), std::max(0, width - least));
    };
    take(out.methods, in.methodsLeast);
    // Example without rules: window 1000, summary 400, methods 300 (least 250, 200 without icons),
    // actions 400. It is 100 over; the methods shrink to 250, then lose their icons and reach 200,
    // and the actions keep their 400.
    if (over() > 0 && in.methodsLeastNoIcons < out.methods) {
        out.methodIcons = false;
        take(out.methods, in.methodsLeastNoIcons);
    }
    take(out.actions, in.actionsLeast);
    if (over() > 0 && in.methodsLeastNoHints > 0 && in.methodsLeastNoHints < out.methods) {
        out.methodHints = false;
        take(out.methods, in.methodsLeastNoHints);
    }
    if (over() > 0 && in.marginsGiven > 0) {
        out.tightMargins = true;
        // Margins tighten all at once: 30 over with 40 to give back leaves 0.
        out.over = std::max(0, over() - in.marginsGiven);
        return out;
    }
    out.over = std::max(0, over());
    return out;
}

PaymentLayout::SummaryParts PaymentLayout::summary(const Summary& in) {
    SummaryParts out;
    // Reads the flags in out, so each test below sees what was already given up. A dropped row
    // also gives back its spacing.
    const auto height = [&] {
        return (out.compactNames ? in.keptCompact : in.kept) + in.lines +
               (out.keyHint && in.keyHint > 0 ? in.keyHint + in.spacing : 0) +
               (out.roundingNote && in.roundingNote > 0 ? in.roundingNote + in.spacing : 0) +
               (out.paid && in.paid > 0 ? in.paid + in.spacing : 0) +
               (out.remaining && in.remainingAtZero > 0 ? in.remainingAtZero + in.spacing : 0);
    };
    if (height() > in.room) {
        out.keyHint = false;
    }
    if (height() > in.room) {
        out.roundingNote = false;
    }
    if (height() > in.room && in.keptCompact > 0 && in.keptCompact < in.kept) {
        out.compactNames = true;
    }
    if (height() > in.room && in.remainingAtZero > 0) {
        out.remaining = false;
    }
    if (height() > in.room) {
        out.paid = false;
        // The row comes back if dropping it did not help and there are several lines. With room
        // 300 and a row of 30 including spacing, a height of 320 drops it (290 fits), while 340
        // keeps it (310 would still scroll).
        out.paid = in.lineCount > 1 && height() > in.room;
    }
    const int listRoom = in.room - (height() - in.lines);
    // Notes also stay when the line is no shorter without them, as hiding them would gain nothing.
    out.lineNotes = listRoom >= in.tallestLine || in.tallestLineBare >= in.tallestLine;
    return out;
}

PaymentLayout::ActionParts PaymentLayout::actions(const Actions& in) {
    ActionParts out;
    out.shown.assign(in.parts.size(), true);
    const auto partsHeight = [&] {
        int height = 0;
        for (size_t i = 0; i < in.parts.size(); ++i) {
            if (out.shown[i] && in.parts[i] > 0) {
                height += in.parts[i] + in.spacing;
            }
        }
        return height;
    };
    const int gaps = std::max(0, in.keyRows - 1) * in.keySpacing;
    const auto keysAt = [&](int key) { return in.keyRows * key + gaps; };
    // Example: room 400, five rows at least 60 high with gaps of 5, parts 50 and 40 with spacing
    // 10. All need 430, so the first part goes; the keys then share 400 - 50 - 20 = 330, or 66
    // each if the wanted height allows it.
    for (size_t i = 0; i < in.parts.size() && partsHeight() + keysAt(in.keyLeast) > in.room; ++i) {
        out.shown[i] = false;
    }
    const int forKeys = in.room - partsHeight() - gaps;
    // The upper bound is raised to keyLeast because std::clamp needs its bounds in order.
    out.keyHeight = std::clamp(in.keyRows > 0 ? forKeys / in.keyRows : in.keyWanted, in.keyLeast,
                               std::max(in.keyLeast, in.keyWanted));
    return out;
}

// Example: five lines of 50 with spacing 10 have tops 0, 60, 120, 180 and 240. With room 180,
// value 70 and no selection, the view starts at 60, holds three lines (170) and clips 10. With the
// last line selected it starts at 120.
PaymentLayout::LinesWindow PaymentLayout::linesWindow(const std::vector<int>& heights, int spacing, int room, int value,
                                                      int selected) {
    const int count = static_cast<int>(heights.size());
    if (count == 0) {
        return {};
    }
    std::vector<int> tops(heights.size());
    for (int i = 1; i < count; ++i) {
        tops[i] = tops[i - 1] + heights[i - 1] + spacing;
    }
    const auto bottom = [&](int i) { return tops[i] + heights[i]; };
    if (bottom(count - 1) <= room) {
        return {};
    }
    int first = 0;
    for (int i = 1; i < count; ++i) {
        if (std::abs(tops[i] - value) < std::abs(tops[first] - value)) {
            first = i;
        }
    }
    if (selected >= 0 && selected < count) {
        // A selected line above the view pulls the start up to it; one below pushes the start down
        // until its bottom fits.
        first = std::min(first, selected);
        while (first < selected && bottom(selected) - tops[first] > room) {
            ++first;
        }
    }
    while (first > 0 && bottom(count - 1) - tops[first - 1] <= room) {
        --first;
    }
    int last = first;
    while (last + 1 < count && bottom(last + 1) - tops[first] <= room) {
        ++last;
    }
    // A line taller than the whole view shows what it can of itself.
    const int shown = bottom(last) - tops[first];
    return {tops[first], shown <= room ? room - shown : 0};
}

int PaymentLayout::methodKeyHeight(int room, int count, int spacing, int wanted, int least) {
    if (count <= 0) {
        return wanted;
    }
    // All or nothing: room 300 for five keys with spacing 10 gives a share of 52. A wanted 48 is
    // kept, but a wanted 60 falls to the least height, not to 52.
    const int share = (room - (count - 1) * spacing) / count;
    return share >= wanted ? wanted : std::min(least, wanted);
}

int PaymentLayout::keyLeast(int wantedAtOneHundred, int zoomedFloor, int wanted) {
    // The wanted height caps the result: 48 at 100 % and a floor of 40 give 48, or 44 when only 44
    // is wanted.
    return std::min(wanted, std::max(wantedAtOneHundred, zoomedFloor));
}

}  // namespace corvel
