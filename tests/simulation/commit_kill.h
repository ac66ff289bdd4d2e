#pragma once

#include <string>

namespace corvel::sim {

// Ends the till's process (SIGKILL, nothing flushed) at a write of its database: the k-th committed transaction
// that changed a named table since the point was armed, just before that transaction commits or just after. Every
// connection the process opens is watched from the moment install() ran, so a kill lands in the middle of whatever
// the till was doing, with its calls in flight, as a power cut would.
class CommitKill {
public:
    enum class When { before, after };

    // Once, before the till opens its database.
    static void install();
    // The next armed point replaces this one; nth counts from 1.
    static void arm(std::string table, int nth, When when);
    static void disarm();
    // Whether a point is armed and not reached yet (an operation that never wrote the table leaves it so).
    static bool armedStill();
};

}  // namespace corvel::sim
