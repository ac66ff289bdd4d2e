// Seeded simulated shop days. Without options it runs its GoogleTest cases (the fixed seeds and the regressions);
//
//   simulation_tests --seed N [--mix two-tills] [--grammar 1] [--count C] [--ops 0,3,5-9] [--shrink] [--verbose]
//       one day, its trace, and the invariant it breaks with the command that replays it;
//   simulation_tests --soak --first N --step S --minutes M [--count C]
//       seeds N, N+S, N+2S ... until M minutes have passed, one line per day, each failing day shrunk; every
//       third day leans on the second workstation (its mix is on its line and in its replay command);
//   simulation_tests --child ...
//       a till (see till_child.h).
//
// The fake server listens on port 443: a run as root goes into a network namespace of its own first, so that
// runs side by side do not meet.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim_report.h"
#include "sim_world.h"
#include "till_child.h"

namespace {

using namespace corvel::sim;

const char* option(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

bool flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

// Runs this program again inside a network namespace of its own (root only), once.
void intoPrivateNetwork(char** argv) {
    if (std::getenv("CORVEL_SIM_NETNS") || ::geteuid() != 0) {
        return;
    }
    setenv("CORVEL_SIM_NETNS", "1", 1);
    std::vector<char*> args = {
        const_cast<char*>("unshare"), const_cast<char*>("--net"),
        const_cast<char*>("--"),      const_cast<char*>("sh"),
        const_cast<char*>("-c"),      const_cast<char*>("ip link set lo up && exec \"$0\" \"$@\"")};
    for (char** arg = argv; *arg; ++arg) {
        args.push_back(*arg);
    }
    args.push_back(nullptr);
    ::execvp("unshare", args.data());
    std::perror("unshare");
}

// --ignore "<text>" (repeatable) and CORVEL_SIM_IGNORE (texts separated by "|"): broken invariants to pass over.
std::vector<std::string> ignoredTexts(int argc, char** argv) {
    std::vector<std::string> texts;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore") == 0) {
            texts.push_back(argv[i + 1]);
        }
    }
    if (const char* env = std::getenv("CORVEL_SIM_IGNORE")) {
        std::string all = env;
        for (size_t at = 0; at <= all.size();) {
            const size_t bar = std::min(all.find('|', at), all.size());
            if (bar > at) {
                texts.push_back(all.substr(at, bar - at));
            }
            at = bar + 1;
        }
    }
    return texts;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int runOneDay(int argc, char** argv) {
    DayOptions options = dayOptions(std::strtoull(option(argc, argv, "--seed"), nullptr, 10));
    if (const char* count = option(argc, argv, "--count")) {
        options.count = std::atoi(count);
    }
    if (const char* mix = option(argc, argv, "--mix")) {
        const std::optional<Mix> read = parseMix(mix);
        if (!read) {
            say(std::string("cannot read --mix ") + mix + " (usual, two-tills)");
            return 2;
        }
        options.mix = *read;
    }
    if (const char* grammar = option(argc, argv, "--grammar")) {
        options.grammar = std::atoi(grammar);
    }
    if (const char* ops = option(argc, argv, "--ops")) {
        options.indexes = parseIndexes(ops);
        if (!options.indexes) {
            say(std::string("cannot read --ops ") + ops);
            return 2;
        }
        for (int index : *options.indexes) {
            options.count = std::max(options.count, index + 1);
        }
    }
    const bool verbose = !flag(argc, argv, "--quiet");
    if (verbose) {
        options.log = say;
    }
    options.verbose = flag(argc, argv, "--verbose");
    options.ignore = ignoredTexts(argc, argv);
    World world(options);
    const DayResult result = world.run();
    say("seed " + std::to_string(options.seed) + ": " + std::to_string(result.ops) + " operations, " +
        std::to_string(result.faults) + " faults, " + std::to_string(result.kills) + " kills, " +
        std::to_string(result.sales) + " sales in " + std::to_string(static_cast<int>(result.seconds)) + " s");
    if (!result.violation && result.harness.empty()) {
        say("every invariant held");
        return 0;
    }
    say(describeFailure(options, result, verbose ? 0 : 12));
    if (result.violation && flag(argc, argv, "--shrink")) {
        std::vector<int> failing;
        if (options.indexes) {
            failing = *options.indexes;
        } else {
            for (int i = 0; i <= (result.failedStep >= 0 ? result.failedStep : options.count - 1); ++i) {
                failing.push_back(i);
            }
        }
        DayOptions quiet = options;
        quiet.log = nullptr;
        const std::vector<int> shortest = shrink(quiet, failing, *result.violation, result.failedOp, say);
        say("shortest: " + std::to_string(shortest.size()) +
            " operations: " + replayCommand(options.seed, options.count, shortest, options.mix, options.grammar));
    }
    return result.violation ? 1 : 2;
}

// Day after day until the time is up; each line says the seed, its size and its outcome.
int soak(int argc, char** argv) {
    const uint64_t first =
        std::strtoull(option(argc, argv, "--first") ? option(argc, argv, "--first") : "1000", nullptr, 10);
    const uint64_t step = std::strtoull(option(argc, argv, "--step") ? option(argc, argv, "--step") : "1", nullptr, 10);
    const double minutes = std::atof(option(argc, argv, "--minutes") ? option(argc, argv, "--minutes") : "10");
    const int count = option(argc, argv, "--count") ? std::atoi(option(argc, argv, "--count")) : 40;
    const bool shrinking = !flag(argc, argv, "--no-shrink");
    QElapsedTimer watch;
    watch.start();
    int failures = 0;
    int days = 0;
    for (uint64_t seed = first; static_cast<double>(watch.elapsed()) < minutes * 60000.0; seed += step) {
        DayOptions options = dayOptions(seed, count);
        // The narrow paths between the two workstations get days of their own.
        options.mix = ++days % 3 == 0 ? Mix::twoTills : Mix::usual;
        options.ignore = ignoredTexts(argc, argv);
        World world(options);
        const DayResult result = world.run();
        const double at = static_cast<double>(watch.elapsed()) / 60000.0;
        std::string line = "DAY seed=" + std::to_string(seed) + " mix=" + mixName(options.mix) +
                           " ops=" + std::to_string(result.ops) + " faults=" + std::to_string(result.faults) +
                           " kills=" + std::to_string(result.kills) + " sales=" + std::to_string(result.sales) +
                           " seconds=" + std::to_string(static_cast<int>(result.seconds)) +
                           " minute=" + std::to_string(at);
        if (!result.violation && result.harness.empty()) {
            say(line + " ok");
            continue;
        }
        ++failures;
        say(line + (result.violation ? " FAIL invariant=\"" + result.violation->invariant + "\"" : " HARNESS"));
        say(describeFailure(options, result));
        if (result.violation && shrinking) {
            std::vector<int> failing;
            for (int i = 0; i <= (result.failedStep >= 0 ? result.failedStep : count - 1); ++i) {
                failing.push_back(i);
            }
            const std::vector<int> shortest = shrink(options, failing, *result.violation, result.failedOp, nullptr);
            say("SHRUNK seed=" + std::to_string(seed) + " invariant=\"" + result.violation->invariant + "\" ops=" +
                std::to_string(shortest.size()) + " replay: " + replayCommand(seed, count, shortest, options.mix));
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (flag(argc, argv, "--child")) {
        return runTillChild(argc, argv);
    }
    if (!std::getenv("TZ")) {
        setenv("TZ", "Europe/Paris", 1);
    }
    tzset();
    const bool day = option(argc, argv, "--seed") != nullptr;
    const bool long_ = flag(argc, argv, "--soak");
    if (day || long_) {
        intoPrivateNetwork(argv);
    }
    QCoreApplication app(argc, argv);
    if (day) {
        return runOneDay(argc, argv);
    }
    if (long_) {
        return soak(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
