#include "app/run_point_of_sale.h"

// Entry point that the host program resolves in the application library.
extern "C" __attribute__((visibility("default"))) int corvel_app_main(int argc, char** argv) {
    return corvel::runPointOfSale(argc, argv);
}
