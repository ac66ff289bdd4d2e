// The one icon set: every icon reads and draws, no two icons draw alike, and only the icons that point along the
// reading direction turn round right to left.

#include <gtest/gtest.h>

#include <QImage>

#include "ui/controls/icon_set.h"

namespace corvel {
namespace {

QImage drawn(Icon icon, Qt::LayoutDirection direction = Qt::LeftToRight) {
    return IconSet::pixmap(icon, Qt::black, 32, 1.0, direction).toImage().convertToFormat(QImage::Format_ARGB32);
}

int inkedPixels(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            inked += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
        }
    }
    return inked;
}

// Pixels whose coverage differs clearly: a mirrored drawing is rasterised again, so its edges may shade apart.
int clearlyApart(const QImage& a, const QImage& b) {
    int apart = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            apart += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 96 ? 1 : 0;
        }
    }
    return apart;
}

TEST(IconSet, EveryIconReadsDrawsAndDiffersFromTheOthers) {
    std::vector<QImage> images;
    for (int i = 0; i < IconSet::kCount; ++i) {
        const auto icon = static_cast<Icon>(i);
        SCOPED_TRACE(i);
        EXPECT_TRUE(IconSet::wellFormed(icon));
        images.push_back(drawn(icon));
        // Some ink, and not a filled square.
        const int inked = inkedPixels(images.back());
        EXPECT_GT(inked, 20);
        EXPECT_LT(inked, 32 * 32 * 2 / 3);
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(images[size_t(j)], images.back()) << "icon " << i << " draws as icon " << j;
        }
    }
}

TEST(IconSet, OnlyArrowsAlongTheReadingDirectionTurnRound) {
    for (const Icon icon : {Icon::Back, Icon::Logout, Icon::Backspace}) {
        EXPECT_GT(clearlyApart(drawn(icon, Qt::RightToLeft), drawn(icon)), 20);
        EXPECT_LE(clearlyApart(drawn(icon, Qt::RightToLeft), drawn(icon).mirrored(true, false)), 4);
    }
    for (const Icon icon : {Icon::Refresh, Icon::Restore, Icon::CloudOff, Icon::PrinterOff, Icon::Cart}) {
        EXPECT_EQ(drawn(icon, Qt::RightToLeft), drawn(icon));
    }
}

TEST(IconSet, DrawingsAreKeptPerColourSizeAndRatio) {
    const QPixmap first = IconSet::pixmap(Icon::Printer, Qt::red, 20, 2.0);
    EXPECT_EQ(IconSet::pixmap(Icon::Printer, Qt::red, 20, 2.0).cacheKey(), first.cacheKey());
    EXPECT_EQ(first.deviceIndependentSize(), QSizeF(20, 20));
    EXPECT_NE(IconSet::pixmap(Icon::Printer, Qt::blue, 20, 2.0).cacheKey(), first.cacheKey());
    EXPECT_NE(IconSet::pixmap(Icon::Printer, Qt::red, 20, 1.0).cacheKey(), first.cacheKey());
    EXPECT_NE(IconSet::pixmap(Icon::Printer, Qt::red, 24, 2.0).cacheKey(), first.cacheKey());
}

}  // namespace
}  // namespace corvel
