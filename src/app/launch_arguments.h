#pragma once

#include <QStringList>
#include <optional>

#include "customer_display/display_launch_args.h"

namespace corvel {

// What the process was started for, from its command line.
class LaunchArguments {
public:
    // The arguments after the program path, each read as UTF-8.
    static QStringList fromArgv(int argc, char** argv);
    // The customer display's launch when the arguments ask for one (the switch with a usable port and token);
    // none for the point of sale.
    static std::optional<DisplayLaunchArgs> display(const QStringList& arguments);
};

}  // namespace corvel
