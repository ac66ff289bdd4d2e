#pragma once

#include <QDateTime>
#include <QString>

namespace corvel {

// When the header says the workstation last synchronised: the time alone on the day the clock shows (its date is
// just above it), the date and the time on another day. Shorter, it leaves the header's line room at a large zoom.
class SyncMoment {
public:
    static QString text(const QDateTime& lastSync, const QDateTime& now);
};

}  // namespace corvel
