/*
 * Turns the command line into a string list, which DisplayLaunchArgs::parse then reads to decide
 * whether a customer display was asked for.
 */
#include "app/launch_arguments.h"

#include <QString>

namespace corvel {

QStringList LaunchArguments::fromArgv(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromUtf8(argv[i]));
    }
    return arguments;
}

std::optional<DisplayLaunchArgs> LaunchArguments::display(const QStringList& arguments) {
    return DisplayLaunchArgs::parse(arguments);
}

}  // namespace corvel
