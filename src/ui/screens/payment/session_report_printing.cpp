/*
 * Fetches a session's report through the application controller and hands it to the document
 * service, either straight to print or first as a PDF on screen. Both paths take the texts, the
 * tax setting and the bootstrap before their first wait, because the widget they started from may
 * be gone when they resume. A failure to fetch, render or print, a missing bootstrap included, is
 * caught and told in a toast if there is still a widget to show it on.
 */
#include "ui/screens/payment/session_report_printing.h"

#include <QPointer>

#include "core/app_exception.h"
#include "core/logger.h"
#include "l10n/s.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/settings_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/pdf_dialog.h"
#include "ui/screens/payment/receipt_printing.h"

namespace corvel {

namespace {

// Empty when the field is absent or is not text: a report with the number 12 there gives an empty
// name, where reading it as a string outright would throw.
QString sessionName(const Json& report) {
    const auto it = report.find("session_name");
    return it != report.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

// The coroutine reads its captures from the returned function object, so the caller keeps that
// object alive until the task has completed.
SessionReportPrint sessionReportPrinter(QWidget* context, AppContext& app) {
    const S texts = S::of(context);
    AppController* controller = &app.appController();
    // Taken once, for every later call: when none is loaded here, each call ends in NO_SESSION,
    // even if a bootstrap arrives afterwards.
    const AppState::BootPtr boot = controller->state().boot();
    const bool showTaxes = app.settings().state().showTaxes();
    Logger* logger = &app.services().logger();
    DocumentService documents = documentServiceOf(app);
    QPointer<QWidget> host = Navigator::of(context);
    return [=](bool details, std::optional<int64_t> sessionId) mutable -> QCoro::Task<bool> {
        // Closed once the application is ending: the logger may be gone by the time the print resumes.
        const PrinterService::OpenWatch open = documents.queueWatch();
        std::exception_ptr failure;
        try {
            if (!boot) {
                throw AppException(QStringLiteral("NO_SESSION"));
            }
            const Json report = co_await controller->sessionReport(details, sessionId);
            // Checked after each wait, before the logger is touched. At the second check the
            // report may already be printed, so false there tells only that the application is
            // ending.
            if (!open) {
                co_return false;
            }
            const QString language = texts.languageCode();
            Translate translate = texts.translator();
            const PrintOutcome outcome =
                co_await documents.printSessionReport(report, *boot, language, showTaxes, translate);
            if (!open) {
                co_return false;
            }
            logger->info(QStringLiteral("Session report ") + sessionName(report) +
                         (outcome == PrintOutcome::printed ? QStringLiteral(" printed") : QStringLiteral(" queued")));
            // A report that only reached the queue says so.
            if (host) {
                showPrintOutcome(host, outcome);
            }
            co_return true;
        } catch (...) {
            failure = std::current_exception();
        }
        // An exception can also arrive while the application is ending, so the watch is read
        // before the failure is logged.
        if (!open) {
            co_return false;
        }
        logger->error(QStringLiteral("Session report not printed"), errorText(failure));
        if (host) {
            showToast(host, texts.t(QStringLiteral("report.print_failed")) + QLatin1Char('\n') + texts.error(failure),
                      true);
        }
        co_return false;
    };
}

QCoro::Task<void> previewSessionReport(QWidget* context, AppContext& app, bool details) {
    QPointer<QWidget> screen = context;
    const S texts = S::of(context);
    AppController* controller = &app.appController();
    const AppState::BootPtr boot = controller->state().boot();
    const bool showTaxes = app.settings().state().showTaxes();
    DocumentService documents = documentServiceOf(app);
    const QString language = texts.languageCode();
    Translate translate = texts.translator();
    Json report;
    QByteArray pdf;
    std::exception_ptr failure;
    try {
        if (!boot) {
            throw AppException(QStringLiteral("NO_SESSION"));
        }
        report = co_await controller->sessionReport(details, std::nullopt);
        pdf = co_await documents.renderSessionReport(report, *boot, language, showTaxes, translate);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the failure, since with the screen gone neither the error nor the dialog has a
    // place to appear.
    if (!screen) {
        co_return;
    }
    if (failure) {
        showToast(screen, texts.t(QStringLiteral("report.print_failed")) + QLatin1Char('\n') + texts.error(failure),
                  true);
        co_return;
    }
    // Holds its own copy of the report, so Print sends the very figures that were previewed,
    // without fetching them again.
    PdfPrintAction print = [screen, documents, report, boot, language, showTaxes, translate,
                            texts]() mutable -> QCoro::Task<bool> {
        std::exception_ptr printFailure;
        try {
            const PrintOutcome outcome =
                co_await documents.printSessionReport(report, *boot, language, showTaxes, translate);
            if (screen) {
                showPrintOutcome(screen, outcome);
            }
            co_return true;
        } catch (...) {
            printFailure = std::current_exception();
        }
        // A failed print is told, and the dialog stays open for another try.
        if (screen) {
            showToast(screen,
                      texts.t(QStringLiteral("report.print_failed")) + QLatin1Char('\n') + texts.error(printFailure),
                      true);
        }
        co_return false;
    };
    const QString fileName = sessionName(report) + QStringLiteral(".pdf");
    co_await showPdfDialog(screen, pdf, fileName, print);
}

}  // namespace corvel
