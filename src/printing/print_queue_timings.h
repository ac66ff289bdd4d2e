#pragma once

#include <chrono>

namespace corvel {

// The print queue's waits; tests shrink them.
struct PrintQueueTimings {
    std::chrono::milliseconds callerWait{6'000};       // how long a caller waits for its document
    std::chrono::milliseconds attemptLimit{60'000};    // an attempt running longer stops its job
    std::chrono::milliseconds retryDelay{20'000};      // pause before failed jobs are tried again
    std::chrono::milliseconds retryWindow{1'800'000};  // a job failing when older than this stops
};

}  // namespace corvel
