#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace corvel {

// One connected monitor; position and size in physical pixels.
struct MonitorInfo {
    QString id;
    int number = 0;  // place in the sorted list, from 1
    QPointF position;
    QSizeF size;
    double scale = 1.0;
    bool isPrimary = false;

    // "1920x1080"
    QString resolution() const;

    bool operator==(const MonitorInfo&) const = default;
};

}  // namespace corvel
