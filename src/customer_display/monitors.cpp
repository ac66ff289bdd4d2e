/*
 * Lists the connected screens as numbered monitors, chooses the one for the customer and moves
 * windows onto it. list() turns Qt's screens into reports and fromReports() scales, sorts and
 * numbers them; the choice and the lookup work on that result. Monitors are known by the id that
 * idOf() derives, and screenOf() derives it again in the same way to get back to Qt's screen.
 * Nothing is cached, so a monitor can be gone between two calls.
 */
#include "customer_display/monitors.h"

#include <qcoro/qcorotimer.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <chrono>

namespace corvel {

namespace {

// The name comes first; the report's own id counts only when the name is empty.
QString idOf(const Monitors::Report& report) {
    return report.name.isEmpty() ? report.id : report.name;
}

Monitors::Report reportOf(const QList<QScreen*>& screens, int index) {
    const QScreen* screen = screens[index];
    Monitors::Report report;
    // Qt gives no separate platform id; the serial number, else the place in Qt's list, stands in for it.
    report.id = screen->serialNumber().isEmpty() ? QString::number(index) : screen->serialNumber();
    report.name = screen->name();
    // Screens of separate X screens can share an output name; the id must still tell them apart.
    const bool nameShared = std::count_if(screens.begin(), screens.end(),
                                          [&](const QScreen* other) { return other->name() == screen->name(); }) > 1;
    // Two screens both named "DP-1" at indexes 0 and 1 become "DP-1 (1)" and "DP-1 (2)". The
    // suffix depends on the place in Qt's list, so list() and screenOf() must both pass the full
    // list in its own order, or the ids would not match.
    if (nameShared) {
        report.name += QStringLiteral(" (%1)").arg(index + 1);
    }
    report.geometry = screen->geometry();
    report.visiblePosition = QPointF(screen->availableGeometry().topLeft());
    report.scale = screen->devicePixelRatio();
    return report;
}

}  // namespace

QList<MonitorInfo> Monitors::list() {
    // The cast also fails for a null instance or a plain core application, where there are no
    // screens to ask for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return {};
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return {};
    }
    QList<Report> reports;
    Report primaryReport;
    for (int i = 0; i < screens.size(); ++i) {
        reports.append(reportOf(screens, i));
        if (screens[i] == primary) {
            primaryReport = reports.back();
        }
    }
    return fromReports(reports, primaryReport);
}

QList<MonitorInfo> Monitors::fromReports(const QList<Report>& reports, const Report& primary) {
    const QString primaryId = idOf(primary);
    QList<MonitorInfo> monitors;
    for (const Report& report : reports) {
        // A missing, zero or negative scale counts as 1.
        const double scale = report.scale && *report.scale > 0 ? *report.scale : 1.0;
        MonitorInfo monitor;
        monitor.id = idOf(report);
        monitor.scale = scale;
        monitor.position = report.visiblePosition.value_or(QPointF(0, 0)) * scale;
        // Logical to physical pixels: 1280x720 at scale 1.5 gives 1920x1080.
        monitor.size = report.geometry.size() * scale;
        monitor.isPrimary = monitor.id == primaryId;
        monitors.append(monitor);
    }
    // Left to right, then top to bottom. The stable sort keeps the platform's order for monitors
    // at the same position, as separate X screens can be, so their numbers do not change from call
    // to call.
    std::stable_sort(monitors.begin(), monitors.end(), [](const MonitorInfo& a, const MonitorInfo& b) {
        if (a.position.x() != b.position.x()) {
            return a.position.x() < b.position.x();
        }
        return a.position.y() < b.position.y();
    });
    // Numbers follow the sorted order, so this has to come after the sort.
    for (int i = 0; i < monitors.size(); ++i) {
        monitors[i].number = i + 1;
    }
    return monitors;
}

std::optional<MonitorInfo> Monitors::customerMonitor(const QString& customerSetting, const QString& posSetting) {
    return customerMonitorOf(list(), customerSetting, posSetting);
}

// First settles which monitor the point of sale uses, then picks another. With A (primary), B and
// C and no point-of-sale setting, that is A: a customer setting of C gives C, while A or an
// unknown id gives B, the first that is not A. With the point of sale set to B and no customer
// setting, the result is A.
std::optional<MonitorInfo> Monitors::customerMonitorOf(const QList<MonitorInfo>& monitors,
                                                       const QString& customerSetting, const QString& posSetting) {
    if (monitors.size() < 2) {
        return std::nullopt;
    }
    auto withId = [&](const QString& id) {
        return std::find_if(monitors.begin(), monitors.end(), [&](const MonitorInfo& m) { return m.id == id; });
    };
    QString posId;
    if (!posSetting.isEmpty() && withId(posSetting) != monitors.end()) {
        posId = posSetting;
    } else {
        // An id that is no longer connected falls back to the primary monitor, then to the first
        // in the list, which exists because of the size check above.
        auto primary = std::find_if(monitors.begin(), monitors.end(), [](const MonitorInfo& m) { return m.isPrimary; });
        posId = primary != monitors.end() ? primary->id : monitors.front().id;
    }
    if (auto chosen = withId(customerSetting); chosen != monitors.end() && customerSetting != posId) {
        return *chosen;
    }
    auto other = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorInfo& m) { return m.id != posId; });
    if (other == monitors.end()) {
        return std::nullopt;
    }
    return *other;
}

std::optional<MonitorInfo> Monitors::find(const QString& id) {
    if (id.isEmpty()) {
        return std::nullopt;
    }
    for (const MonitorInfo& monitor : list()) {
        if (monitor.id == id) {
            return monitor;
        }
    }
    return std::nullopt;
}

QPointF Monitors::targetFor(const MonitorInfo& monitor, double ratio) {
    // For a monitor at (1920, 0) with scale 1.5 and a window ratio of 1.5, the target is (1980 /
    // 1.5, 60 / 1.5), that is (1320, 40). A ratio of zero or less counts as 1.
    const double r = ratio > 0 ? ratio : 1.0;
    return QPointF((monitor.position.x() + 40 * monitor.scale) / r, (monitor.position.y() + 40 * monitor.scale) / r);
}

QScreen* Monitors::screenOf(const QString& id) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return nullptr;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        if (idOf(reportOf(screens, i)) == id) {
            return screens[i];
        }
    }
    return nullptr;
}

void Monitors::moveWindowTo(QWidget& window, const MonitorInfo& monitor) {
    // Monitors of separate X screens share coordinates: the position alone would not leave the first one.
    if (QScreen* screen = screenOf(monitor.id); screen && window.screen() != screen) {
        window.setScreen(screen);
    }
    // The ratio is read after setScreen(), since it can change with the window's screen.
    const QPointF target = targetFor(monitor, window.devicePixelRatioF());
    window.move(target.toPoint());
}

// The id is taken by value because the coroutine can outlive the caller's string. The window is
// only a reference, so after the wait it is reached through the guard alone.
QCoro::Task<bool> Monitors::placeWindow(QWidget& window, QString id, bool fullScreen) {
    const std::optional<MonitorInfo> monitor = find(id);
    if (!monitor) {
        co_return false;
    }
    QPointer<QWidget> guard(&window);
    if (window.isFullScreen()) {
        window.showNormal();
    }
    moveWindowTo(window, *monitor);
    if (fullScreen) {
        // Gives the move time to take effect, as full screen fills the screen the window is on.
        co_await QCoro::sleepFor(std::chrono::milliseconds(150));
        if (!guard) {
            // The window was destroyed during the wait; the result still says that the monitor was
            // found.
            co_return true;
        }
        guard->showFullScreen();
    }
    co_return true;
}

}  // namespace corvel
