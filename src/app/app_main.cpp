#include <cstdio>

#include "core/app_exception.h"

// Entry point that the host program resolves in the application library.
extern "C" __attribute__((visibility("default"))) int corvel_app_main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "Corvel POS %s: the interface is not built yet.\n", CORVEL_VERSION);
    return 0;
}
