#pragma once

#include <QString>

namespace corvel {

// State of the display link; the order is the values' index.
enum class DisplayStatus { off, noMonitor, starting, connected, error };

// The value's name, as used after "screens.status_" for its text.
inline QString displayStatusName(DisplayStatus status) {
    switch (status) {
        case DisplayStatus::off:
            return QStringLiteral("off");
        case DisplayStatus::noMonitor:
            return QStringLiteral("noMonitor");
        case DisplayStatus::starting:
            return QStringLiteral("starting");
        case DisplayStatus::connected:
            return QStringLiteral("connected");
        case DisplayStatus::error:
            return QStringLiteral("error");
    }
    return QStringLiteral("off");
}

}  // namespace corvel
