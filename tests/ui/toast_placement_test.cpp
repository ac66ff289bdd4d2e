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
        const QRect bar = ToastPlacement::place(in);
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
    const QRect bar = ToastPlacement::place(screen(avoided));
    EXPECT_EQ(bar.size(), QSize(320, 90));
    EXPECT_TRUE(clearOf(bar, avoided));
}

// Keys from edge to edge: the bar covers as little of them as it can, and stays in the area.
TEST(ToastPlacement, NowhereFreeTheBarCoversTheLeast) {
    const std::vector<QRect> avoided{QRect(0, 0, 1280, 700), QRect(0, 700, 600, 100), QRect(700, 700, 580, 100)};
    const QRect bar = ToastPlacement::place(screen(avoided));
    EXPECT_EQ(bar.size(), QSize(500, 60));
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(bar));
    qint64 covered = 0;
    for (const QRect& r : avoided) {
        const QRect common = r.intersected(bar);
        covered += common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    }
    EXPECT_LE(covered, 400 * 60) << "over the gap between the two foot keys";
}

}  // namespace
}  // namespace corvel
