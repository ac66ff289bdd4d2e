#pragma once

#include <QString>
#include <optional>

#include "data/sync/sync_progress.h"

namespace corvel {

// What the synchronisation screen shows for the last progress event.
struct SyncView {
    QString phaseKey;              // "sync.phase_<phase>"
    bool determinate = false;      // the bar has a fill level
    double fraction = 0;           // 0..1 when determinate
    std::optional<QString> count;  // "1200 / 3400", or the done count alone

    static SyncView of(const std::optional<SyncProgress>& progress);
};

}  // namespace corvel
