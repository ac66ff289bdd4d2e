#include <gtest/gtest.h>

#include "ui/controls/toast_placement.h"

namespace corvel {
namespace {

bool clearOf(const QRect& bar, const std::vector<QRect>& avoided) {
    return std::none_of(avoided.begin(), avoided.end(), [&](const QRect& r) { return r.intersects(bar); });
}

// A sale screen of 1280x800 in outline: the bar is 500x60 at its widest, 320x90 narrower.
ToastPlacement::Inputs screen(std::vector<QRect> avoided, int bottomInset = 0) {
    ToastPlacement::Inputs in;
    in.area = QSize(1280, 800);
    in.bottomInset = bottomInset;
    in.margin = 16;
    in.sizes = {QSize(500, 60), QSize(320, 90)};
    in.avoided = std::move(avoided);
    return in;
}

TEST(ToastPlacement, TheBarLiesWhereNothingToKeepClearLies) {
    const struct {
        const char* name;
        std::vector<QRect> avoided;
        int bottomInset;
        QRect expected;  // null: any free place
    } cases[] = {
        {"nothing in the way: the foot's middle", {}, 0, QRect(390, 724, 500, 60)},
        {"above the docked keyboard", {}, 300, QRect(390, 424, 500, 60)},
        {"a key under the middle of the foot, too wide to pass beside: just above it",
         {QRect(500, 700, 280, 100)},
         0,
         QRect(390, 624, 500, 60)},
        {"a key at the end of the foot: the bar still at the foot's middle",
         {QRect(1000, 700, 280, 100)},
         0,
         QRect(390, 724, 500, 60)},
        {"the quick keys across the foot and the pay key at the end: just above them",
         {QRect(0, 690, 1280, 110)},
         0,
         QRect(390, 614, 500, 60)},
        {"controls everywhere under the header: over the header",
         {QRect(0, 100, 1280, 700)},
         0,
         QRect(390, 24, 500, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToastPlacement::Inputs in = screen(c.avoided, c.bottomInset);
        const QRect bar = ToastPlacement::place(in).bar;
        EXPECT_TRUE(clearOf(bar, c.avoided)) << bar.x() << "," << bar.y() << " " << bar.width() << "x" << bar.height();
        EXPECT_TRUE(QRect(QPoint(0, 0), in.area).contains(bar));
        EXPECT_LE(bar.bottom(), in.area.height() - in.bottomInset);
        if (!c.expected.isNull()) {
            EXPECT_EQ(bar, c.expected);
        }
    }
}

// Two keys with a gap of 400 px between them at the top, everything else taken: the widest bar does not fit
// the gap, the narrower one does.
TEST(ToastPlacement, ANarrowerBarTakesAGapTheWidestDoesNotFit) {
    const std::vector<QRect> avoided{QRect(0, 0, 440, 800), QRect(840, 0, 440, 800), QRect(440, 200, 400, 600)};
    const QRect bar = ToastPlacement::place(screen(avoided)).bar;
    EXPECT_EQ(bar.size(), QSize(320, 90));
    EXPECT_TRUE(clearOf(bar, avoided));
}

// Nowhere free of what must stay in view: the bar covers the least of it, and stays in the area; the page is never
// laid out again for it.
TEST(ToastPlacement, NowhereFreeTheBarCoversTheLeast) {
    const std::vector<QRect> avoided{QRect(0, 0, 1280, 700), QRect(0, 700, 600, 100), QRect(700, 700, 580, 100)};
    const ToastPlacement::Placement over = ToastPlacement::place(screen(avoided, 100));
    EXPECT_FALSE(over.free);
    EXPECT_TRUE(QRect(0, 0, 1280, 700).contains(over.bar));

    // A window too low for anything: the least covered, over the gap between the two foot keys.
    ToastPlacement::Inputs low = screen(avoided);
    low.area = QSize(1280, 150);
    const ToastPlacement::Placement least = ToastPlacement::place(low);
    EXPECT_FALSE(least.free);
    EXPECT_TRUE(QRect(0, 0, 1280, 150).contains(least.bar));
    EXPECT_EQ(least.bar.size(), QSize(500, 60));
}

// The sale screen at a large zoom in outline: the tiles fill the start side, the cart's lines the end side, keys
// at the foot and in the header. The keys, the tiles, the selected line and the header's names are kept clear
// first: the other lines' texts give way first, and where only tiles would leave room, the bar covers the fewest.
TEST(ToastPlacement, TheKeysTilesAndSelectedLineNeverCoveredTheTextsGiveWay) {
    const std::vector<QRect> keys{QRect(0, 0, 1280, 80), QRect(0, 700, 1280, 100), QRect(700, 80, 580, 60)};
    const QRect tiles(0, 80, 700, 620);
    const QRect selected(700, 400, 580, 60);
    const std::vector<QRect> texts{QRect(700, 140, 580, 260), QRect(700, 460, 580, 240)};
    const struct {
        const char* name;
        std::vector<QRect> avoided;
        std::vector<QRect> tiles;
        std::vector<std::vector<QRect>> lesser;
        bool free;
    } cases[] = {
        {"the texts give way: the bar over the other lines, clear of the selected one",
         {keys[0], keys[1], keys[2], selected},
         {tiles},
         {texts},
         true},
        {"only the tiles would leave room, the selected line across the cart: no free place",
         {keys[0], keys[1], keys[2], QRect(700, 140, 580, 560)},
         {tiles},
         {},
         false},
        {"a few tiles, the grid's end empty below them: the bar there",
         {keys[0], keys[1], keys[2], QRect(700, 140, 580, 560)},
         {QRect(0, 80, 700, 300)},
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToastPlacement::Inputs in = screen(c.avoided);
        in.tiles = c.tiles;
        in.lesser = c.lesser;
        const ToastPlacement::Placement place = ToastPlacement::place(in);
        EXPECT_EQ(place.free, c.free);
        if (c.free) {
            EXPECT_TRUE(clearOf(place.bar, c.avoided)) << place.bar.x() << "," << place.bar.y();
            EXPECT_TRUE(clearOf(place.bar, c.tiles)) << place.bar.x() << "," << place.bar.y();
        }
    }
    // Only the tiles would leave room: the bar over the tiles, not a key nor the selected line.
    ToastPlacement::Inputs tight = screen({keys[0], keys[1], keys[2], QRect(700, 140, 580, 560)});
    tight.tiles = {tiles};
    const ToastPlacement::Placement overTiles = ToastPlacement::place(tight);
    EXPECT_FALSE(overTiles.free);
    EXPECT_TRUE(clearOf(overTiles.bar, tight.avoided)) << overTiles.bar.x() << "," << overTiles.bar.y();

    // Texts across the top, keys across the rest but a gap the bar is too wide for: over the texts, not a key,
    // though it covers more of the screen there.
    const std::vector<QRect> wall{QRect(0, 300, 440, 500), QRect(840, 300, 440, 500)};
    ToastPlacement::Inputs in = screen(wall);
    in.sizes = {QSize(500, 60)};
    in.lesser = {{QRect(0, 0, 1280, 300)}};
    const QRect bar = ToastPlacement::place(in).bar;
    qint64 onKeys = 0;
    for (const QRect& r : wall) {
        const QRect common = r.intersected(bar);
        onKeys += common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    }
    EXPECT_EQ(onKeys, 0) << bar.x() << "," << bar.y();
}

}  // namespace
}  // namespace corvel
