/*
 * Turns a day's options and result into the printed failure text, and builds the options a day
 * starts from, which later supply the seed, count, mix and grammar of the replay command.
 */
#include "sim_report.h"

#include <QCoreApplication>

namespace corvel::sim {

std::string describeFailure(const DayOptions& options, const DayResult& result, size_t traceLines) {
    std::string out;
    if (result.violation) {
        out += "INVARIANT \"" + result.violation->invariant + "\" broken, seed " + std::to_string(options.seed) +
               (result.failedStep >= 0
                    ? ", after operation #" + std::to_string(result.failedStep) + " (" + result.failedOp + ")"
                    : ", at the end of the day") +
               ": " + result.violation->what + "\n";
    } else if (!result.harness.empty()) {
        out += "SIMULATION could not run, seed " + std::to_string(options.seed) + ": " + result.harness + "\n";
    }
    std::optional<std::vector<int>> upTo = options.indexes;
    // Nothing after the failing operation ran, so a failedStep of 3 replays 0, 1, 2, 3; indexes
    // already chosen are kept.
    if (!upTo && result.failedStep >= 0) {
        std::vector<int> all;
        for (int i = 0; i <= result.failedStep; ++i) {
            all.push_back(i);
        }
        upTo = all;
    }
    out += "replay: " + replayCommand(options.seed, options.count, upTo, options.mix, options.grammar) + "\n";
    // Compared first because the unsigned subtraction would wrap: 30 lines with a limit of 12
    // start at 18, 5 lines at 0.
    const size_t from = result.trace.size() > traceLines ? result.trace.size() - traceLines : 0;
    for (size_t i = from; i < result.trace.size(); ++i) {
        out += "  " + result.trace[i] + "\n";
    }
    return out;
}

DayOptions dayOptions(uint64_t seed, int count) {
    DayOptions options;
    options.seed = seed;
    options.count = count;
    // Qt needs the QCoreApplication object to exist before this call.
    options.executable = QCoreApplication::applicationFilePath();
    return options;
}

}  // namespace corvel::sim
