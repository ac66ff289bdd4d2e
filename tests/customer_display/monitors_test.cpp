/*
 * Checks how screens are listed, which one the customer display gets, and where a window is put on
 * it. Raw screen reports are scaled, sorted and numbered into MonitorInfo values, and the choice
 * is made from such a list. The first two tests use made-up monitors. The last one asks the
 * running platform and needs the two offscreen screens, LEFT and RIGHT, that the test program's
 * main() sets up before the application starts.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "customer_display/monitors.h"
#include "support/run_task.h"

namespace corvel {
namespace {

// The id is built to differ from the name, so a test can tell which of the two the listing used.
Monitors::Report report(const QString& name, QRectF geometry, std::optional<double> scale = 1.0) {
    Monitors::Report r;
    r.id = QStringLiteral("id-") + name;
    r.name = name;
    r.geometry = geometry;
    r.visiblePosition = geometry.topLeft();
    r.scale = scale;
    return r;
}

MonitorInfo monitor(const QString& id, double x, bool primary) {
    MonitorInfo m;
    m.id = id;
    m.position = QPointF(x, 0);
    m.size = QSizeF(1920, 1080);
    m.isPrimary = primary;
    return m;
}

TEST(Monitors, ListingScalesSortsAndNumbers) {
    // Position and size are multiplied by the scale: x becomes 1280 * 1.5 = 1920, and 1280x720
    // becomes 1920x1080. A scale that is absent or zero counts as 1.
    const auto wide = report(QStringLiteral("B"), QRectF(1280, 0, 1280, 720), 1.5);
    auto unnamed = report(QString(), QRectF(0, 500, 800, 600), std::nullopt);
    unnamed.visiblePosition.reset();
    const auto low = report(QStringLiteral("C"), QRectF(0, 300, 640, 480), 0.0);
    const QList<MonitorInfo> list = Monitors::fromReports({wide, unnamed, low}, wide);

    ASSERT_EQ(list.size(), 3);
    // Without a visible position the display counts at (0, 0), which sorts before C at (0, 300).
    EXPECT_EQ(list[0].id, QStringLiteral("id-"));
    EXPECT_EQ(list[0].position, QPointF(0, 0));
    EXPECT_EQ(list[1].id, QStringLiteral("C"));
    EXPECT_EQ(list[1].scale, 1.0);
    EXPECT_EQ(list[2].id, QStringLiteral("B"));
    EXPECT_EQ(list[2].position, QPointF(1920, 0));
    EXPECT_EQ(list[2].size, QSizeF(1920, 1080));
    EXPECT_EQ(list[2].resolution(), QStringLiteral("1920x1080"));
    EXPECT_TRUE(list[2].isPrimary);
    EXPECT_FALSE(list[0].isPrimary);
    // Numbers start at 1 and follow the sorted order, by x first and then by y. Sorting by y first
    // would put B, at (1920, 0), before C, at (0, 300).
    EXPECT_EQ((QList<int>{list[0].number, list[1].number, list[2].number}), (QList<int>{1, 2, 3}));
    EXPECT_EQ((MonitorInfo{QString(), 0, {}, QSizeF(1365.5, 767.5)}.resolution()), QStringLiteral("1366x768"));
}

TEST(Monitors, CustomerMonitorChoice) {
    const MonitorInfo a = monitor(QStringLiteral("A"), 0, true);
    const MonitorInfo b = monitor(QStringLiteral("B"), 1920, false);
    const MonitorInfo c = monitor(QStringLiteral("C"), 3840, false);
    const MonitorInfo noPrimary = monitor(QStringLiteral("A"), 0, false);
    struct Case {
        QList<MonitorInfo> monitors;
        QString customer;
        QString pos;
        QString expected;  // empty: none
    };
    // The till's monitor is settled first: the one named for it if present, else the primary, else
    // the first listed. The customer's wish is taken unless it is the till's; otherwise the first
    // other monitor is used. With "GONE" for the till, A is the till's as primary, so the wish for
    // A gives B. Two monitors with the same id cannot be told apart, so the last case gives none.
    const std::vector<Case> cases = {
        {{a}, {}, {}, {}},
        {{a}, QStringLiteral("A"), {}, {}},
        {{a, b}, {}, {}, QStringLiteral("B")},
        {{a, b, c}, QStringLiteral("C"), {}, QStringLiteral("C")},
        {{a, b, c}, QStringLiteral("A"), {}, QStringLiteral("B")},  // the till's own monitor
        {{a, b, c}, {}, QStringLiteral("B"), QStringLiteral("A")},  // the till moved to B
        {{a, b, c}, QStringLiteral("A"), QStringLiteral("GONE"), QStringLiteral("B")},
        {{noPrimary, b}, {}, {}, QStringLiteral("B")},           // first listed counts as the till's
        {{a, b}, QStringLiteral("b"), {}, QStringLiteral("B")},  // ids are case-sensitive
        {{a, monitor(QStringLiteral("A"), 1920, false)}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto chosen = Monitors::customerMonitorOf(c.monitors, c.customer, c.pos);
        EXPECT_EQ(chosen ? chosen->id : QString(), c.expected)
            << c.customer.toStdString() << "/" << c.pos.toStdString();
    }
}

TEST(Monitors, OffscreenScreensAndWindowPlacement) {
    const QList<MonitorInfo> list = Monitors::list();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, QStringLiteral("LEFT"));
    EXPECT_EQ(list[1].id, QStringLiteral("RIGHT"));
    EXPECT_EQ(list[1].position, QPointF(1280, 0));
    EXPECT_EQ(list[1].resolution(), QStringLiteral("1024x768"));
    EXPECT_EQ(Monitors::customerMonitor({}, {})->id, QStringLiteral("RIGHT"));
    EXPECT_EQ(Monitors::find(QStringLiteral("RIGHT"))->number, 2);
    EXPECT_FALSE(Monitors::find(QString()));
    EXPECT_FALSE(Monitors::find(QStringLiteral("right")));

    // The position is divided by the ratio and then 40 is added on both axes: 1920 / 2 + 40 =
    // 1000. Adding it before the division would give 980.
    EXPECT_EQ(Monitors::targetFor(monitor(QStringLiteral("X"), 1920, false), 1.0), QPointF(1960, 40));
    MonitorInfo hidpi = monitor(QStringLiteral("X"), 1920, false);
    hidpi.scale = 2;
    EXPECT_EQ(Monitors::targetFor(hidpi, 2.0), QPointF(1000, 40));

    QWidget window;
    window.resize(300, 200);
    EXPECT_FALSE(test::runTask(Monitors::placeWindow(window, QString(), false)));
    EXPECT_FALSE(test::runTask(Monitors::placeWindow(window, QStringLiteral("NONE"), false)));
    // Starts from full screen, so the next placement has to leave that mode as well as move the
    // window, to x = 1280 + 40 = 1320.
    window.showFullScreen();
    EXPECT_TRUE(test::runTask(Monitors::placeWindow(window, QStringLiteral("RIGHT"), false)));
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_EQ(window.pos(), QPoint(1320, 40));
    EXPECT_TRUE(test::runTask(Monitors::placeWindow(window, QStringLiteral("LEFT"), true)));
    EXPECT_TRUE(window.isFullScreen());
}

}  // namespace
}  // namespace corvel
