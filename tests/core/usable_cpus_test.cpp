#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "core/usable_cpus.h"

using namespace corvel;

// A till pinned to fewer cores than the machine has (taskset, a container) counts only those: pools sized from the
// machine would run more threads than it may use.
TEST(UsableCpus, CountsTheProcessorsThisProcessMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(UsableCpus::count(), CPU_COUNT(&all));

    // Pinned to one of them, on a thread of its own so the test's own affinity is left as it was.
    int first = 0;
    while (!CPU_ISSET(first, &all)) {
        ++first;
    }
    int pinned = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof(one), &one) == 0) {
            pinned = UsableCpus::count();
        }
    }).join();
    EXPECT_EQ(pinned, 1);
}
