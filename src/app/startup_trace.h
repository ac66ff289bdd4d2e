#pragma once

#include <QString>

namespace corvel {

// Marks of the start-up's milestones on standard error ("corvel-trace <mark> <ms> cpu <ms> system <ms> faults <n>":
// the time since the application object was made, the processor time the process has used, the part of it spent in
// the system, and the page faults taken), written only when CORVEL_TRACE_STARTUP is set: the start-up benchmark reads
// them.
class StartupTrace {
public:
    static bool enabled();
    // Each mark is written once per process.
    static void mark(const char* name);
};

}  // namespace corvel
