#pragma once

#include <QString>

namespace corvel {

// What a caller learns within its wait: the document printed, or it is still in the queue.
enum class PrintOutcome { printed, queued };

inline QString toString(PrintOutcome outcome) {
    return outcome == PrintOutcome::printed ? QStringLiteral("PrintOutcome.printed")
                                            : QStringLiteral("PrintOutcome.queued");
}

}  // namespace corvel
