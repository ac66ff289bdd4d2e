/*
 * Runs the customer display from its launch arguments to its exit code. It settles the token
 * first, then makes sure an application object exists, sets up fonts and the automation probe, and
 * only then creates and places the window. The event loop runs until the window's finished signal
 * supplies the exit code.
 */
#include "customer_display/run_customer_display.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "customer_display/customer_display_app.h"
#include "customer_display/monitors.h"
#include "ui/automation/automation_probe.h"
#include "ui/theme/font_resolver.h"

namespace corvel {

int runCustomerDisplay(const DisplayLaunchArgs& launch, int& argc, char** argv) {
    DisplayLaunchArgs args = launch;
    // A token in the arguments wins; readToken() is asked only when there is none. Still without
    // one, the process ends with code 2 before any window exists.
    if (args.token.isEmpty()) {
        args.token = DisplayLaunchArgs::readToken();
    }
    if (args.token.isEmpty()) {
        std::fprintf(stderr, "The customer display was started without its token.\n");
        return 2;
    }
    // Declared before the window, so it is destroyed after it: a widget must not outlive its
    // QApplication. It stays null when the caller already has an application.
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) {
        ownApp = std::make_unique<QApplication>(argc, argv);
    }
    QApplication::setApplicationName(QStringLiteral("Corvel POS - Client"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvel POS - Client"));
    FontResolver::installSubstitutions();
    AutomationProbe::startFromEnvironment(QStringLiteral("display"), qApp);

    // Nobody types on the display: it never takes the keyboard from the point-of-sale window.
    CustomerDisplayApp window(args);
    window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.resize(1024, 768);
    QObject::connect(&window, &CustomerDisplayApp::finished, qApp, [](int code) { QCoreApplication::exit(code); });

    // With an unknown monitor id the window is not moved.
    if (const std::optional<MonitorInfo> monitor = Monitors::find(args.monitor)) {
        Monitors::moveWindowTo(window, *monitor);
    }
    QPointer<CustomerDisplayApp> guard(&window);
    QTimer::singleShot(150, &window, [guard] {
        if (guard) {
            Monitors::showFullScreen(*guard);
        }
    });
    return QApplication::exec();
}

}  // namespace corvel
