/*
 * Chooses between the short and the long form of a moment by comparing local calendar dates.
 */
#include "ui/screens/pos/sync_moment.h"

#include "core/fmt.h"

namespace corvel {

QString SyncMoment::text(const QDateTime& lastSync, const QDateTime& now) {
    // An invalid now gives the long form; so does 23:59 seen at 00:01 the next day.
    const bool today = now.isValid() && lastSync.toLocalTime().date() == now.toLocalTime().date();
    return today ? Fmt::time(lastSync) : Fmt::dateTime(lastSync);
}

}  // namespace corvel
