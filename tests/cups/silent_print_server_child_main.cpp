// A program that prints on a print server that stops answering, then is closed: what the till does when its
// window closes while a receipt waits. Argument: the server (a local socket path). It closes when a line arrives
// on its standard input, and writes its log's warnings to standard output as it ends.

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "core/clock.h"
#include "core/spawn.h"
#include "platform/printing/cups_printer_backend.h"
#include "printing/printer_service.h"
#include "support/capture_logger.h"

namespace {

QCoro::Task<void> printOnce(corvel::PrinterService& service) {
    corvel::PrintTemplate tpl;
    tpl.printerName = QStringLiteral("corvel-pdf");
    tpl.printMode = corvel::PrintTemplate::modeDriver;
    co_await service.submitPdf(QByteArray("%PDF-1.4\n%%EOF\n"), tpl, QStringLiteral("POS/00001 (report)"));
}

}  // namespace

int main(int argc, char** argv) {
    // The application object waits for the shared thread pool's work as it goes.
    QCoreApplication app(argc, argv);
    corvel::test::CaptureLogger logger;
    {
        corvel::CupsPrinterBackend backend(app.arguments().value(1));
        const corvel::SystemClock clock;
        corvel::PrinterService service(backend, logger, clock);
        corvel::spawn(printOnce(service), QStringLiteral("print"), logger);
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&service, &input] {
            input.setEnabled(false);
            service.close();
            QCoreApplication::quit();
        });
        app.exec();
    }
    for (const QString& line : logger.texts(corvel::LogLevel::warning)) {
        std::printf("%s\n", qPrintable(line));
    }
    std::fflush(stdout);
    return 0;
}
