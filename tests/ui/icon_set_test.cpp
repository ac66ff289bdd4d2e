// The one icon set: every icon reads and draws, no two icons draw alike, and only the icons that point along the
// reading direction turn round right to left.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <map>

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

// A mirroring icon drawn without the interface's direction points the wrong way in Arabic (the order sheet's Back
// arrow did). Every call that draws one, or an icon chosen at run time, passes the direction.
TEST(IconSet, MirroringIconsAreAlwaysGivenTheDirection) {
    QFile table(QStringLiteral(CORVEL_SOURCE_DIR "/src/ui/controls/icon_set.cpp"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    QSet<QString> mirroring;
    static const QRegularExpression shape(QStringLiteral(R"(\{Icon::(\w+), \d+, true,)"));
    for (auto it = shape.globalMatch(QString::fromUtf8(table.readAll())); it.hasNext();) {
        mirroring.insert(it.next().captured(1));
    }
    ASSERT_TRUE(mirroring.contains(QStringLiteral("Back")));

    // The arguments of the call whose opening bracket is at `open`, split on the commas outside brackets.
    const auto arguments = [](const QString& code, qsizetype open) {
        QStringList out{QString()};
        int depth = 0;
        for (qsizetype at = open; at < code.size(); ++at) {
            const QChar c = code[at];
            if (QStringLiteral("([{").contains(c)) {
                if (depth++ == 0) {
                    continue;
                }
            } else if (QStringLiteral(")]}").contains(c)) {
                if (--depth == 0) {
                    break;
                }
            } else if (c == QLatin1Char(',') && depth == 1) {
                out << QString();
                continue;
            }
            out.last() += c;
        }
        return out;
    };
    // The position of the direction among each function's arguments (none: it cannot mirror at all).
    const std::map<QString, int> directionAt{
        {QStringLiteral("icon"), 2}, {QStringLiteral("pixmap"), 4}, {QStringLiteral("paint"), -1}};
    static const QRegularExpression call(QStringLiteral(R"(IconSet::(icon|pixmap|paint)\()"));
    static const QRegularExpression named(QStringLiteral(R"(Icon::(\w+))"));
    int calls = 0;
    QDirIterator files(QStringLiteral(CORVEL_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QStringLiteral("/icon_set."))) {
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString code = QString::fromUtf8(file.readAll());
        for (auto it = call.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch found = it.next();
            const QStringList args = arguments(code, found.capturedEnd() - 1);
            const int at = directionAt.at(found.captured(1));
            // Icons named in the call (one, or a choice between a few) that all stay still whatever the direction.
            bool fixedAndStill = false;
            const QString& icon = args.value(found.captured(1) == QLatin1String("paint") ? 1 : 0);
            for (auto name = named.globalMatch(icon); name.hasNext();) {
                fixedAndStill = !mirroring.contains(name.next().captured(1));
                if (!fixedAndStill) {
                    break;
                }
            }
            const bool given = at >= 0 && args.size() > at;
            ++calls;
            EXPECT_TRUE(fixedAndStill || given)
                << path.toStdString() << ":" << code.left(found.capturedStart()).count(QLatin1Char('\n')) + 1 << ": "
                << args.join(QLatin1Char(',')).simplified().toStdString();
        }
    }
    EXPECT_GT(calls, 50);
}

}  // namespace
}  // namespace corvel
