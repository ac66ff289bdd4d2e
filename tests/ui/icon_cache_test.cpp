// Icons drawn in code are drawn once per name, size, colour and device pixel ratio, whichever painter draws them.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/controls/icon_cache.h"
#include "ui/controls/icon_set.h"

namespace corvel {
namespace {

TEST(IconCache, EachDrawingIsPaintedOnceAndKeptApartByNameSizeColourAndRatio) {
    int painted = 0;
    const auto paint = [&painted](int size, qreal ratio) {
        ++painted;
        QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::red);
        return pixmap;
    };
    const QIcon first = IconCache::icon(QStringLiteral("test/cross"), {16, 24}, {1.0, 2.0}, Qt::black, paint);
    EXPECT_EQ(painted, 4);
    const QIcon again = IconCache::icon(QStringLiteral("test/cross"), {16, 24}, {1.0, 2.0}, Qt::black, paint);
    EXPECT_EQ(painted, 4);
    EXPECT_EQ(again.cacheKey(), first.cacheKey());

    // Another colour, name or set of sizes is another drawing.
    IconCache::icon(QStringLiteral("test/cross"), {16, 24}, {1.0, 2.0}, Qt::white, paint);
    EXPECT_EQ(painted, 8);
    IconCache::icon(QStringLiteral("test/tick"), {16, 24}, {1.0, 2.0}, Qt::black, paint);
    EXPECT_EQ(painted, 12);
    // Pixmaps are kept one by one: a set that shares sizes with a drawn one paints only what is new.
    IconCache::icon(QStringLiteral("test/tick"), {16, 24, 32}, {1.0, 2.0}, Qt::black, paint);
    EXPECT_EQ(painted, 14);

    int drawn = 0;
    const auto pixmapPaint = [&drawn] {
        ++drawn;
        return QPixmap(20, 20);
    };
    IconCache::pixmap(QStringLiteral("test/dot"), 20, Qt::blue, 1.0, pixmapPaint);
    IconCache::pixmap(QStringLiteral("test/dot"), 20, Qt::blue, 1.0, pixmapPaint);
    EXPECT_EQ(drawn, 1);
    IconCache::pixmap(QStringLiteral("test/dot"), 20, Qt::blue, 2.0, pixmapPaint);
    IconCache::pixmap(QStringLiteral("test/dot"), 21, Qt::blue, 1.0, pixmapPaint);
    EXPECT_EQ(drawn, 3);
}

// The kept icon is the one the painter draws: the mirrored backspace of right-to-left screens is not the other.
TEST(IconCache, ReadingDirectionsKeepTheirOwnDrawing) {
    const QImage ltr = IconSet::icon(Icon::Backspace, Qt::black, Qt::LeftToRight).pixmap(48).toImage();
    const QImage rtl = IconSet::icon(Icon::Backspace, Qt::black, Qt::RightToLeft).pixmap(48).toImage();
    EXPECT_NE(ltr, rtl);
    EXPECT_EQ(IconSet::icon(Icon::Backspace, Qt::black, Qt::LeftToRight).pixmap(48).toImage(), ltr);
    EXPECT_EQ(IconSet::icon(Icon::Backspace, Qt::black, Qt::RightToLeft).pixmap(48).toImage(), rtl);
}

}  // namespace
}  // namespace corvel
