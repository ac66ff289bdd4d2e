#include "app/run_point_of_sale.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "app/corvel_app.h"
#include "app/corvel_application.h"
#include "app/pos_startup.h"
#include "core/app_exception.h"
#include "core/app_logger.h"
#include "l10n/s.h"
#include "ui/automation/automation_probe.h"

namespace corvel {

namespace {

void reportStartFailure(PosStartup& startup, const std::exception_ptr& error) {
    const QString details = errorText(error);
    std::fprintf(stderr, "Corvel POS could not start: %s\n", qPrintable(details));
    QString text = S().t(QStringLiteral("err.generic")) + QStringLiteral("\n\n") + details;
    if (startup.logger()) {
        text += QStringLiteral("\n\n") + QDir::toNativeSeparators(startup.logger()->directory());
    }
    // Closing the box must not end the process with a success code.
    QApplication::setQuitOnLastWindowClosed(false);
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(CorvelApplication::productName), text, QMessageBox::Ok);
    box.exec();
}

// startup by reference on purpose: it lives in runPointOfSale's frame until the event loop has ended.
QCoro::Task<void> start(PosStartup& startup, bool* failed) {
    try {
        co_await startup.prepare();
        startup.showInterface();
    } catch (...) {
        *failed = true;
        reportStartFailure(startup, std::current_exception());
        QCoreApplication::exit(1);
    }
}

}  // namespace

int runPointOfSale(int& argc, char** argv) {
    // Without a display the toolkit would abort the process; a missing window is an ordinary failure here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "Corvel POS needs a display: DISPLAY or WAYLAND_DISPLAY is not set.\n");
        return 1;
    }
    CorvelApplication application(argc, argv);
    AutomationProbe::startFromEnvironment(QStringLiteral("pos"), &application);
    PosStartup startup(StartupOptions::fromEnvironment());
    bool failed = false;
    QObject::connect(&application, &CorvelApplication::quitRequested, &application, [&startup, &failed] {
        if (CorvelApp* window = startup.window()) {
            window->close();
        } else {
            // Also while the failure's message box is open.
            QCoreApplication::exit(failed ? 1 : 0);
        }
    });
    // The start runs inside the event loop, so a failure can end it with its own code.
    QTimer::singleShot(0, &application, [&startup, &failed] { start(startup, &failed); });
    return application.exec();
}

}  // namespace corvel
