/*
 * Maps the last progress event to display values: a fill level with "done / total" when the total
 * is known, otherwise a bare done count if positive.
 */
#include "ui/screens/startup/sync_view.h"

#include <algorithm>

namespace corvel {

SyncView SyncView::of(const std::optional<SyncProgress>& progress) {
    SyncView view;
    view.phaseKey = QStringLiteral("sync.phase_") + (progress ? progress->phase() : QStringLiteral("bootstrap"));
    if (!progress) {
        return view;
    }
    if (progress->total() > 0) {
        view.determinate = true;
        // Clamped, so 3500 of 3400 fills exactly 1.0 while the count keeps the raw numbers.
        view.fraction =
            std::clamp(static_cast<double>(progress->done()) / static_cast<double>(progress->total()), 0.0, 1.0);
        view.count = QString::number(progress->done()) + QStringLiteral(" / ") + QString::number(progress->total());
    } else if (progress->done() > 0) {
        view.count = QString::number(progress->done());
    }
    return view;
}

}  // namespace corvel
