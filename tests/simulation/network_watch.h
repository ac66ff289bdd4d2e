#pragma once

namespace corvel::sim {

// Counts the server calls of this process still in flight (network replies not finished), whoever made them: a
// screen's own call counts as much as a controller's, so the till is judged only once every answer is in.
class NetworkWatch {
public:
    // Once, before the till makes its first object.
    static void install();
    static int inFlight();
};

}  // namespace corvel::sim
