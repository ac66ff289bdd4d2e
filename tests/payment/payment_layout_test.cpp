// How the payment screen shares a short or narrow window: what gives way, and in what order.

#include "ui/screens/payment/payment_layout.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace corvel {
namespace {

TEST(PaymentLayout, SideColumnsGiveWidthToTheSummaryMethodsFirstThenTheirIconsThenTheKeys) {
    PaymentLayout::Columns in;
    in.rules = 6;
    in.summaryWanted = 600;
    in.methodsWanted = 450;
    in.methodsLeast = 320;
    in.methodsLeastNoIcons = 280;
    in.actionsWanted = 580;
    in.actionsLeast = 400;
    struct Case {
        int window;
        int methods;
        bool icons;
        int actions;
        int over;
    };
    const Case cases[] = {
        {1700, 450, true, 580, 0},    // room for all three at their widths
        {1600, 414, true, 580, 0},    // the methods give way alone
        {1500, 314, false, 580, 0},   // down to their names without the icons
        {1366, 280, false, 480, 0},   // then the keys' column
        {1200, 280, false, 400, 86},  // each at its least: the summary lacks the rest
    };
    for (const Case& c : cases) {
        in.window = c.window;
        const PaymentLayout::ColumnWidths out = PaymentLayout::columns(in);
        EXPECT_EQ(out.methods, c.methods) << c.window;
        EXPECT_EQ(out.methodIcons, c.icons) << c.window;
        EXPECT_EQ(out.actions, c.actions) << c.window;
        EXPECT_EQ(out.over, c.over) << c.window;
        EXPECT_TRUE(out.methodHints) << c.window;
    }
    // Last, the methods' function keys' hints go, where the methods have them.
    in.methodsLeastNoHints = 230;
    for (const auto& [window, methods, hints, over] :
         {std::tuple{1366, 280, true, 0}, std::tuple{1260, 254, false, 0}, std::tuple{1200, 230, false, 36}}) {
        in.window = window;
        const PaymentLayout::ColumnWidths out = PaymentLayout::columns(in);
        EXPECT_EQ(out.methods, methods) << window;
        EXPECT_EQ(out.methodHints, hints) << window;
        EXPECT_EQ(out.actions, 400 + (window == 1366 ? 80 : 0)) << window;
        EXPECT_EQ(out.over, over) << window;
    }
}

// A small screen at a large zoom: with every side column at its least, the columns' margins tighten before the
// summary lacks room; they stay as they were wherever the window holds the three.
TEST(PaymentLayout, MarginsTightenLastOnASmallScreen) {
    PaymentLayout::Columns in;
    in.rules = 6;
    in.summaryWanted = 430;
    in.methodsWanted = 450;
    in.methodsLeast = 300;
    in.methodsLeastNoIcons = 280;
    in.actionsWanted = 580;
    in.actionsLeast = 400;
    in.marginsGiven = 110;
    for (const auto& [window, tight, over] : {std::tuple{1280, false, 0}, std::tuple{1116, false, 0},
                                              std::tuple{1024, true, 0}, std::tuple{960, true, 46}}) {
        in.window = window;
        const PaymentLayout::ColumnWidths out = PaymentLayout::columns(in);
        EXPECT_EQ(out.tightMargins, tight) << window;
        EXPECT_EQ(out.over, over) << window;
    }
}

// The method keys come down to their least in a short column rather than lie over each other.
TEST(PaymentLayout, MethodKeysComeToTheirLeastInAShortColumn) {
    for (const auto& [room, count, height] : {std::tuple{600, 4, 96}, std::tuple{423, 4, 96}, std::tuple{250, 4, 48},
                                              std::tuple{120, 4, 48}, std::tuple{300, 0, 96}}) {
        EXPECT_EQ(PaymentLayout::methodKeyHeight(room, count, 13, 96, 48), height) << room << " " << count;
    }
}

// A short summary (a small screen at a large zoom, a long Arabic name): after the key hint and the rounding note,
// the due's and the change's names come down to the other rows' size, which often puts a figure back beside its
// name, before the paid row goes.
TEST(PaymentLayout, TheBigNamesShrinkBeforeThePaidRowGoes) {
    PaymentLayout::Summary in;
    in.kept = 400;
    in.keptCompact = 340;
    in.lines = 100;
    in.lineCount = 2;
    in.tallestLine = 50;
    in.tallestLineBare = 50;
    in.keyHint = 40;
    in.paid = 30;
    in.spacing = 10;
    for (const auto& [room, compact, paid] :
         {std::tuple{600, false, true}, std::tuple{540, false, true}, std::tuple{500, true, true},
          std::tuple{480, true, true}, std::tuple{470, true, false}}) {
        in.room = room;
        const PaymentLayout::SummaryParts out = PaymentLayout::summary(in);
        EXPECT_EQ(out.compactNames, compact) << room;
        EXPECT_EQ(out.paid, paid) << room;
    }
}

TEST(PaymentLayout, TheKeyHintThenTheRoundingNoteThenThePaidRowGiveWayToThePaymentLines) {
    PaymentLayout::Summary in;
    in.kept = 300;
    in.keyHint = 40;
    in.roundingNote = 50;
    in.paid = 30;
    in.spacing = 10;
    struct Case {
        int room;
        int lines;
        int count;
        bool hint;
        bool note;
        bool paid;
    };
    const Case cases[] = {
        {640, 150, 2, true, true, true},
        {580, 150, 2, false, true, true},  // a line more: the hint goes
        {580, 200, 2, false, false, true},
        {530, 200, 2, false, false, false},  // a card line on two rows beside a cash line, all whole: the paid row goes
        {400, 130, 1, false, false, false},  // one line: it is what was paid
        // A split whose lines scroll (three lines at 160 % in touch mode) keeps its sum in view.
        {400, 300, 2, false, false, true},
        {500, 450, 3, false, false, true},
    };
    for (const Case& c : cases) {
        in.room = c.room;
        in.lines = c.lines;
        in.lineCount = c.count;
        const PaymentLayout::SummaryParts out = PaymentLayout::summary(in);
        EXPECT_EQ(out.keyHint, c.hint) << c.room << " " << c.lines;
        EXPECT_EQ(out.roundingNote, c.note) << c.room << " " << c.lines;
        EXPECT_EQ(out.paid, c.paid) << c.room << " " << c.lines << " " << c.count;
    }
}

// Arabic at 160 % in touch mode: a split of three lines whose change is due. The remaining row, at zero, gives way
// before the paid row, which sums the lines the list scrolls.
TEST(PaymentLayout, TheRemainingRowAtZeroGivesWayBeforeThePaidRow) {
    PaymentLayout::Summary in;
    in.kept = 244;
    in.paid = 58;
    in.remainingAtZero = 58;
    in.spacing = 3;
    in.lineCount = 3;
    in.lines = 476;
    in.tallestLine = 180;
    in.tallestLineBare = 133;
    for (const auto& [room, remaining] : {std::pair{900, true}, std::pair{449, false}}) {
        in.room = room;
        const PaymentLayout::SummaryParts out = PaymentLayout::summary(in);
        EXPECT_EQ(out.remaining, remaining) << room;
        EXPECT_TRUE(out.paid) << room;
    }
    // With a figure the row is one of the kept ones: nothing to give.
    in.remainingAtZero = 0;
    in.room = 449;
    EXPECT_TRUE(PaymentLayout::summary(in).remaining);
}

// Arabic at 160 % in touch mode: cash and a card line waiting for the terminal, whose note makes it the tallest line.
// The paid row stays beside the list, and the note gives way so that the card line shows whole.
TEST(PaymentLayout, TheTerminalsNoteGivesWayLastSoThatTheTallestLineShowsWhole) {
    PaymentLayout::Summary in;
    in.kept = 400;
    in.paid = 45;
    in.spacing = 10;
    in.lineCount = 2;
    in.lines = 130 + 180 + 20;
    in.tallestLine = 180;
    in.tallestLineBare = 130;
    struct Case {
        int room;
        bool paid;
        bool notes;
    };
    const Case cases[] = {
        {800, true, true},   // every line whole, with its note
        {655, true, true},   // the card line whole with its note beside the paid row
        {600, true, false},  // 145 px for the list: the card line without its note
    };
    for (const Case& c : cases) {
        in.room = c.room;
        const PaymentLayout::SummaryParts out = PaymentLayout::summary(in);
        EXPECT_EQ(out.paid, c.paid) << c.room;
        EXPECT_EQ(out.lineNotes, c.notes) << c.room;
    }
}

TEST(PaymentLayout, KeysShrinkToTheirLeastBeforeTheCaptionsAndQuickCashGiveWayInOrder) {
    PaymentLayout::Actions in;
    in.spacing = 10;
    in.keySpacing = 6;
    in.keyWanted = 90;
    in.keyLeast = 64;
    // Invoice help, the amount's caption, quick cash, pro-forma.
    in.parts = {20, 25, 60, 70};
    const int gaps = 4 * 6;
    struct Case {
        int room;
        std::vector<bool> shown;
        int key;
    };
    const int all = 20 + 25 + 60 + 70 + 4 * 10;
    const Case cases[] = {
        {all + 5 * 90 + gaps, {true, true, true, true}, 90},
        {all + 5 * 70 + gaps, {true, true, true, true}, 70},       // the keys shrink first
        {all + 5 * 64 + gaps - 1, {false, true, true, true}, 69},  // the keys take back the room freed
        {5 * 64 + gaps + 80, {false, false, false, true}, 64},
        {5 * 64 + gaps, {false, false, false, false}, 64},
        {200, {false, false, false, false}, 64},  // never below the least: the column scrolls
    };
    for (const Case& c : cases) {
        in.room = c.room;
        const PaymentLayout::ActionParts out = PaymentLayout::actions(in);
        EXPECT_EQ(out.shown, c.shown) << c.room;
        EXPECT_EQ(out.keyHeight, c.key) << c.room;
    }
}

TEST(PaymentLayout, ZoomingInNeverMakesAKeySmaller) {
    // Touch keys: 64 at 100 %; the zoomed floor of a shrinking key is 36 design pixels.
    int before = 0;
    for (const double zoom : {1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6}) {
        const int least = PaymentLayout::keyLeast(64, static_cast<int>(36 * zoom), static_cast<int>(64 * zoom));
        EXPECT_GE(least, before) << zoom;
        EXPECT_GE(least, 64) << zoom;
        before = least;
    }
}

TEST(PaymentLayout, TheLinesListShowsWholeLinesOnlyTheSelectedOneAmongThem) {
    // Lines of 80, 110 (a card line with its note), 80 and 80 pixels, 10 apart: tops 0, 90, 210, 300.
    const std::vector<int> lines{80, 110, 80, 80};
    struct Case {
        const char* what;
        std::vector<int> heights;
        int room;
        int value;
        int selected;
        PaymentLayout::LinesWindow out;
    };
    const Case cases[] = {
        {"all fit: nothing given up", {80, 80}, 265, 0, 1, {0, 0}},
        {"from the top: the third line would be cut", lines, 265, 0, -1, {0, 65}},
        {"the last selected: the view ends under it", lines, 265, 0, 3, {210, 95}},
        {"a scroll stopped inside a line starts at the nearest line", lines, 265, 130, -1, {90, 65}},
        {"the first selected again", lines, 265, 100, 0, {0, 65}},
        {"near the end: no blank room while a line above could show", lines, 300, 300, -1, {90, 10}},
        {"a line taller than the view shows what it can", {300}, 265, 0, 0, {0, 0}},
        {"no line", {}, 265, 0, -1, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaymentLayout::linesWindow(c.heights, 10, c.room, c.value, c.selected), c.out) << c.what;
    }
}

}  // namespace
}  // namespace corvel
