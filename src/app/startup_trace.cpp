#include "app/startup_trace.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtGlobal>
#include <cstdio>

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
    std::fprintf(stderr, "corvel-trace %s %lld\n", name, static_cast<long long>(state.sinceStart.elapsed()));
    std::fflush(stderr);
}

}  // namespace corvel
