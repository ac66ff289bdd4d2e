#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

#include "customer_display/monitor_info.h"

class QScreen;
class QWidget;

namespace corvel {

// The connected monitors, asked afresh at every call.
class Monitors {
public:
    // What the platform reports of one display, in that display's logical pixels.
    struct Report {
        QString id;
        QString name;
        QRectF geometry;
        std::optional<QPointF> visiblePosition;
        std::optional<double> scale;
    };

    // The monitors in display order, numbered from 1; empty without a graphical application.
    static QList<MonitorInfo> list();
    // The listing rule over the platform's reports.
    static QList<MonitorInfo> fromReports(const QList<Report>& reports, const Report& primary);

    // The monitor for the customer display, never the one of the point-of-sale window; none with fewer than two.
    static std::optional<MonitorInfo> customerMonitor(const QString& customerSetting, const QString& posSetting);
    static std::optional<MonitorInfo> customerMonitorOf(const QList<MonitorInfo>& monitors,
                                                        const QString& customerSetting, const QString& posSetting);

    static std::optional<MonitorInfo> find(const QString& id);
    // The toolkit's screen of the monitor with that id, or none.
    static QScreen* screenOf(const QString& id);

    // Sets the window's top-left corner 40 pixels (at the monitor's scale) inside the monitor's visible area.
    static void moveWindowTo(QWidget& window, const MonitorInfo& monitor);
    // The target of moveWindowTo, in logical pixels of a window whose device pixel ratio is ratio.
    static QPointF targetFor(const MonitorInfo& monitor, double ratio);

    // Moves the window onto the monitor with that id, optionally in full screen; false when no monitor has it.
    static QCoro::Task<bool> placeWindow(QWidget& window, QString id, bool fullScreen);
};

}  // namespace corvel
