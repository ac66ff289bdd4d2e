#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "core/logger.h"

namespace corvel {

// Starts a coroutine without waiting for it. An error that escapes it is logged as "Unhandled error" and counts
// as handled; nothing propagates to the caller or the event loop.
void spawn(QCoro::Task<void> task, const QString& label, Logger& logger);

}  // namespace corvel
