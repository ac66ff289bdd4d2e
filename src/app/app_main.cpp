#include "app/launch_arguments.h"
#include "app/run_point_of_sale.h"
#include "core/heap_settings.h"
#include "customer_display/run_customer_display.h"

// Entry point that the host program resolves in the application library.
extern "C" __attribute__((visibility("default"))) int corvel_app_main(int argc, char** argv) {
    corvel::HeapSettings::keepMidSizedBlocks();
    // The customer display is this same program started again by the point of sale; it runs nothing else.
    if (const auto display = corvel::LaunchArguments::display(corvel::LaunchArguments::fromArgv(argc, argv))) {
        return corvel::runCustomerDisplay(*display, argc, argv);
    }
    return corvel::runPointOfSale(argc, argv);
}
