/*
 * Reads the wall clock in UTC and, for intervals, a steady clock that changes of the system time
 * do not affect.
 */
#include "core/clock.h"

#include <chrono>

namespace corvel {

QDateTime SystemClock::nowUtc() const {
    return QDateTime::currentDateTimeUtc();
}

int64_t SystemClock::monotonicMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace corvel
