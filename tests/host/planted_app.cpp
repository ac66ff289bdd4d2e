// An application library that must never run: planted in a working folder, where a program that cannot find its
// own file might look for its library.

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int corvel_app_main(int, char**) {
    std::puts("planted library ran");
    return 0;
}
