#pragma once

#include "customer_display/display_launch_args.h"

namespace corvel {

// The whole customer-display process: its window on the chosen monitor, the link back to the point of sale,
// and the event loop. Creates the application object when there is none. Gives the process's exit code.
int runCustomerDisplay(const DisplayLaunchArgs& args, int& argc, char** argv);

}  // namespace corvel
