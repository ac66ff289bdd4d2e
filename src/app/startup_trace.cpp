#include "app/startup_trace.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtGlobal>
#include <cstdio>

#include <sys/resource.h>

namespace corvel {

namespace {

struct TraceState {
    QElapsedTimer sinceStart;
    QSet<QByteArray> written;
    TraceState() { sinceStart.start(); }
};

TraceState& traceState() {
    static TraceState state;
    return state;
}

}  // namespace

bool StartupTrace::enabled() {
    static const bool on = !qEnvironmentVariableIsEmpty("CORVEL_TRACE_STARTUP");
    if (on) {
        traceState();  // starts the clock at the first question, made when the application object exists
    }
    return on;
}

void StartupTrace::mark(const char* name) {
    if (!enabled()) {
        return;
    }
    TraceState& state = traceState();
    const QByteArray key(name);
    if (state.written.contains(key)) {
        return;
    }
    state.written.insert(key);
    // The processor time of every thread so far beside the clock's: on a busy till the two part ways.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    std::fprintf(stderr, "corvel-trace %s %lld cpu %lld system %lld faults %ld\n", name,
                 static_cast<long long>(state.sinceStart.elapsed()), ms(usage.ru_utime) + ms(usage.ru_stime),
                 ms(usage.ru_stime), usage.ru_minflt + usage.ru_majflt);
    std::fflush(stderr);
}

}  // namespace corvel
