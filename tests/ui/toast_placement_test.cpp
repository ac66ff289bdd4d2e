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

// Nowhere free of what must stay in view: the layout makes room, a band at the foot that the page is laid out
// above, the bar in it; a band given stays while the bar shows. Only where the area is too small for a band does
// the bar cover the least of them, and it stays in the area.
TEST(ToastPlacement, NowhereFreeTheLayoutMakesRoom) {
    const std::vector<QRect> avoided{QRect(0, 0, 1280, 700), QRect(0, 700, 600, 100), QRect(700, 700, 580, 100)};
    const ToastPlacement::Placement room = ToastPlacement::place(screen(avoided, 100));
    EXPECT_EQ(room.band, 60 + 2 * 16);
    EXPECT_EQ(room.bar, QRect(390, 800 - 100 - 16 - 60, 500, 60));

    // Laid out again above the band: the foot is free and the band kept.
    ToastPlacement::Inputs above = screen({QRect(0, 0, 1280, 608)}, 100);
    above.band = room.band;
    EXPECT_EQ(ToastPlacement::place(above).bar, room.bar);
    EXPECT_EQ(ToastPlacement::place(above).band, room.band);
    // The band is the bar's place while it shows, across the area, though the page laid out above it leaves room
    // for the narrower bar elsewhere (it went over the lines' texts and left the band empty).
    ToastPlacement::Inputs held = screen({QRect(0, 0, 1280, 608)}, 100);
    held.lesser = {{QRect(0, 608, 1280, 92)}};
    held.band = room.band;
    held.bandSize = QSize(1248, 40);
    EXPECT_EQ(ToastPlacement::place(held).bar, QRect(16, 800 - 100 - 16 - 40, 1248, 40));
    EXPECT_EQ(ToastPlacement::place(held).band, room.band);

    // A dialog opened over the band whose card needs that height: the band is handed back and the card laid out
    // whole (the label dialog's note lost its last lines under the offline notice's band at 160 %); the bar lies
    // beside the card. A page keeps its band though it could not give it up now (its folded tiles would come back
    // into the band's room), and a dialog that can spare it keeps it.
    const QRect card(290, 40, 700, 560);
    const struct {
        const char* name;
        bool yields;
        int spare;
        int band;
    } kept[] = {
        {"a dialog that needs the band's height", true, 40, 0},
        {"a dialog that spares it", true, 200, room.band},
        {"a page", false, 40, room.band},
    };
    for (const auto& k : kept) {
        SCOPED_TRACE(k.name);
        ToastPlacement::Inputs over = screen({card}, 100);
        over.band = room.band;
        over.spare = k.spare;
        over.bandYields = k.yields;
        const ToastPlacement::Placement place = ToastPlacement::place(over);
        EXPECT_EQ(place.band, k.band);
        EXPECT_FALSE(place.fold);
        EXPECT_FALSE(place.bar.intersects(card));
    }

    // A window too low for a band: the least covered, over the gap between the two foot keys.
    ToastPlacement::Inputs low = screen(avoided);
    low.area = QSize(1280, 150);
    const ToastPlacement::Placement least = ToastPlacement::place(low);
    EXPECT_EQ(least.band, 0);
    EXPECT_TRUE(QRect(0, 0, 1280, 150).contains(least.bar));
    EXPECT_EQ(least.bar.size(), QSize(500, 60));
}

// The sale screen at a large zoom in outline: the tiles fill the start side, the cart's lines the end side, keys
// at the foot and in the header. The keys, the tiles, the selected line and the header's names are never covered:
// the other lines' texts give way first, and where only tiles would leave room, the layout makes a band.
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
        bool band;
    } cases[] = {
        {"the texts give way: the bar over the other lines, clear of the selected one",
         {keys[0], keys[1], keys[2], selected},
         {tiles},
         {texts},
         false},
        {"only the tiles would leave room, the selected line across the cart: a band",
         {keys[0], keys[1], keys[2], QRect(700, 140, 580, 560)},
         {tiles},
         {},
         true},
        {"a few tiles, the grid's end empty below them: the bar there, no band",
         {keys[0], keys[1], keys[2], QRect(700, 140, 580, 560)},
         {QRect(0, 80, 700, 300)},
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToastPlacement::Inputs in = screen(c.avoided);
        in.tiles = c.tiles;
        in.lesser = c.lesser;
        const ToastPlacement::Placement place = ToastPlacement::place(in);
        EXPECT_EQ(place.band > 0, c.band);
        if (!c.band) {  // a band's bar lies where the page moves up from
            EXPECT_TRUE(clearOf(place.bar, c.avoided)) << place.bar.x() << "," << place.bar.y();
            EXPECT_TRUE(clearOf(place.bar, c.tiles)) << place.bar.x() << "," << place.bar.y();
        }
    }
    // Only the tiles would leave room and the page cannot give up a band's height: the bar over the tiles, not a
    // key nor the selected line.
    ToastPlacement::Inputs tight = screen({keys[0], keys[1], keys[2], QRect(700, 140, 580, 560)});
    tight.tiles = {tiles};
    tight.spare = 40;
    const ToastPlacement::Placement overTiles = ToastPlacement::place(tight);
    EXPECT_EQ(overTiles.band, 0);
    EXPECT_TRUE(clearOf(overTiles.bar, tight.avoided)) << overTiles.bar.x() << "," << overTiles.bar.y();

    // The page cannot give up the band, but its tiles fold away for it: the band, the tiles folded. Folded or not,
    // too little: over the tiles as before. A page that can spare it keeps its tiles.
    const struct {
        const char* name;
        int spare;
        int folding;
        int band;
        bool fold;
    } folds[] = {
        {"the tiles' room makes up the band", 40, 100, 60 + 2 * 16, true},
        {"even folded, too little", 40, 30, 0, false},
        {"the page spares the band", 200, 100, 60 + 2 * 16, false},
    };
    for (const auto& f : folds) {
        SCOPED_TRACE(f.name);
        ToastPlacement::Inputs in = tight;
        in.spare = f.spare;
        in.folding = f.folding;
        const ToastPlacement::Placement place = ToastPlacement::place(in);
        EXPECT_EQ(place.band, f.band);
        EXPECT_EQ(place.fold, f.fold);
        if (f.band > 0) {
            EXPECT_EQ(place.bar, QRect(390, 800 - 16 - 60, 500, 60));
        }
    }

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
