#include <QString>
#include <QStringList>
#include <cstdio>

#include "core/app_exception.h"
#include "customer_display/display_launch_args.h"
#include "customer_display/run_customer_display.h"

// Entry point that the host program resolves in the application library.
extern "C" __attribute__((visibility("default"))) int corvel_app_main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromUtf8(argv[i]));
    }
    // The customer display is this same program started again by the point of sale; it runs nothing else.
    if (const auto display = corvel::DisplayLaunchArgs::parse(arguments)) {
        return corvel::runCustomerDisplay(*display, argc, argv);
    }
    std::fprintf(stderr, "Corvel POS %s: the interface is not built yet.\n", CORVEL_VERSION);
    return 0;
}
