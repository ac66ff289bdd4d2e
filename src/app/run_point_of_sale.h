#pragma once

namespace corvel {

// The point-of-sale process from its application object to the end of its event loop. Gives the exit code: 0 when
// the main window was closed (or SIGTERM/SIGINT asked the process to end), 1 when start-up failed (the failure is
// shown in a message box first).
int runPointOfSale(int& argc, char** argv);

}  // namespace corvel
