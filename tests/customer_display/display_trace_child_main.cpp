// The customer display as the point of sale starts it, plus a trace of every picture it shows: one line per
// repaint ("<panel kind> <line count> <total> <thanks flag> @<steady clock in ns>") in the file named by
// CORVEL_DISPLAY_TRACE, and "exit <code>" at the end. The steady clock is the system's monotonic one, which the
// point of sale's process reads too. CORVEL_DISPLAY_WATCHDOG_MS and CORVEL_DISPLAY_LOST_MS shorten its clocks.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <chrono>

#include "customer_display/customer_display_app.h"
#include "customer_display/display_launch_args.h"
#include "customer_display/display_screen.h"

using namespace corvel;

namespace {

void trace(const QByteArray& line) {
    QFile file(qEnvironmentVariable("CORVEL_DISPLAY_TRACE"));
    if (!file.fileName().isEmpty() && file.open(QIODevice::Append)) {
        file.write(line + '\n');
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    auto args = DisplayLaunchArgs::parse(arguments);
    if (!args) {
        return 2;
    }
    args->token = DisplayLaunchArgs::readToken();
    DisplayAppTimings timings;
    if (const int ms = qEnvironmentVariableIntValue("CORVEL_DISPLAY_WATCHDOG_MS"); ms > 0) {
        timings.watchdogMs = ms;
    }
    if (const int ms = qEnvironmentVariableIntValue("CORVEL_DISPLAY_LOST_MS"); ms > 0) {
        timings.lostAfterMs = ms;
    }
    CustomerDisplayApp window(*args, timings);
    QObject::connect(window.screen(), &DisplayScreen::repainted, &window, [&window] {
        const DisplayState& state = window.state();
        trace(QByteArray::number(static_cast<int>(window.screen()->kind())) + ' ' +
              QByteArray::number(static_cast<qulonglong>(state.lines.size())) + ' ' + QByteArray::number(state.total) +
              ' ' + (window.showsThanks() ? "thanks" : "-") + " @" +
              QByteArray::number(static_cast<qlonglong>(std::chrono::steady_clock::now().time_since_epoch() /
                                                        std::chrono::nanoseconds(1))));
    });
    QObject::connect(&window, &CustomerDisplayApp::finished, &app, [](int code) { QCoreApplication::exit(code); });
    window.resize(800, 600);
    window.show();
    const int code = QApplication::exec();
    trace("exit " + QByteArray::number(code));
    return code;
}
