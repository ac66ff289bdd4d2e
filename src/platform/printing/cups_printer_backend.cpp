#include "platform/printing/cups_printer_backend.h"

#include <cups/cups.h>
#include <qcoro/qcorofuture.h>

#include <QPromise>
#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <thread>

#include "core/app_exception.h"
#include "platform/printing/cups_connection.h"
#include "platform/printing/cups_raw_spooler.h"
#include "printing/pdf_page_renderer.h"

namespace corvel {

namespace {

constexpr const char* stoppedState = "5";  // IPP printer-state "stopped"

QList<PrinterInfo> listOn(const QString& server) {
    CupsConnection connection(server);
    if (!connection.http()) {
        return {};
    }
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(connection.http(), &dests);
    // A server without printers answers "not found"; any other error is a list that did not come (a busy server
    // past its time limit), which must not read as a system that has no printers.
    const ipp_status_t status = cupsLastError();
    if (count == 0 && status >= IPP_STATUS_REDIRECTION_OTHER_SITE && status != IPP_STATUS_ERROR_NOT_FOUND) {
        throw AppException(ErrorCode::printerUnavailable, QString::fromUtf8(cupsLastErrorString()));
    }
    QList<PrinterInfo> printers;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& dest = dests[i];
        if (dest.instance) {
            continue;  // a saved set of options, not a printer
        }
        const char* state = cupsGetOption("printer-state", dest.num_options, dest.options);
        const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
        const bool stopped = state && qstrcmp(state, stoppedState) == 0;
        const bool refusing = accepting && (qstrcmp(accepting, "false") == 0 || qstrcmp(accepting, "0") == 0);
        printers.append(PrinterInfo{QString::fromUtf8(dest.name), dest.is_default != 0, !stopped && !refusing});
    }
    cupsFreeDests(count, dests);
    return printers;
}

QByteArray points(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
    return QByteArray(text, end - text);
}

bool printPdfOn(const QString& server, const QByteArray& printer, const QByteArray& pdf, const PageFormat& format,
                const QByteArray& title) {
    CupsConnection connection(server);
    http_t* http = connection.http();
    if (!http) {
        return false;
    }
    int numOptions = 0;
    cups_option_t* options = nullptr;
    if (!format.endless() && format.widthPoints > 0) {
        const QByteArray media = "Custom." + points(format.widthPoints) + "x" + points(format.heightPoints);
        numOptions = cupsAddOption("media", media.constData(), numOptions, &options);
    }
    const int job = cupsCreateJob(http, printer.constData(), title.constData(), numOptions, options);
    cupsFreeOptions(numOptions, options);
    if (job <= 0) {
        return false;
    }
    const bool sent = cupsStartDocument(http, printer.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) ==
                          HTTP_STATUS_CONTINUE &&
                      cupsWriteRequestData(http, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE &&
                      cupsFinishDocument(http, printer.constData()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (!sent) {
        cupsCancelJob2(http, printer.constData(), job, 0);
    }
    return sent;
}

// Runs work on a thread of its own, never the shared pool: the end of the program waits for the shared pool's
// threads, and a print server that stops answering would hold one of them until its time limit.
template <typename T>
QFuture<T> onOwnThread(std::function<T()> work) {
    QPromise<T> promise;
    QFuture<T> result = promise.future();
    std::thread([work = std::move(work), promise = std::move(promise)]() mutable {
        promise.start();
        try {
            promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
    }).detach();
    return result;
}

}  // namespace

CupsPrinterBackend::CupsPrinterBackend(QString server) : CupsPrinterBackend(server, CupsRawSpooler::table(server)) {}

CupsPrinterBackend::CupsPrinterBackend(QString server, RawSpooler spooler)
    : m_server(std::move(server)), m_spooler(std::move(spooler)), m_listed(std::make_shared<QList<PrinterInfo>>()) {}

QCoro::Task<QList<PrinterInfo>> CupsPrinterBackend::listPrinters() {
    const QString server = m_server;
    // The listing is kept through a handle of its own: the backend may be gone when the thread answers.
    const std::shared_ptr<QList<PrinterInfo>> listed = m_listed;
    // The future is named: GCC 12 destroys a lambda temporary of a co_await expression twice.
    QFuture<QList<PrinterInfo>> listing = onOwnThread<QList<PrinterInfo>>([server] { return listOn(server); });
    QList<PrinterInfo> printers = co_await listing;
    *listed = printers;
    co_return printers;
}

QCoro::Task<bool> CupsPrinterBackend::printPdf(QString printerName, QByteArray pdf, PageFormat format,
                                               QString jobName) {
    const auto named = [&printerName](const QList<PrinterInfo>& printers) {
        return std::any_of(printers.cbegin(), printers.cend(),
                           [&printerName](const PrinterInfo& p) { return p.name == printerName; });
    };
    const QString server = m_server;
    // A printer added since the last listing (plugged in, or added in the system's settings while the till runs)
    // is looked for again rather than refused until a restart.
    if (!named(*m_listed)) {
        const QList<PrinterInfo> printers = co_await listPrinters();
        if (!named(printers)) {
            throw AppException(ErrorCode::printerUnavailable);
        }
    }
    const QByteArray printer = printerName.toUtf8();
    const QByteArray title = jobName.toUtf8();
    QFuture<bool> printing = onOwnThread<bool>(
        [server, printer, pdf, format, title] { return printPdfOn(server, printer, pdf, format, title); });
    co_return co_await printing;
}

QCoro::Task<PageRaster> CupsPrinterBackend::rasterize(QByteArray pdf, double dotsPerInch) {
    co_return PdfPageRenderer::firstPage(pdf, dotsPerInch);
}

QCoro::Task<bool> CupsPrinterBackend::printRaw(QString printerName, QByteArray bytes, QString documentName) {
    // A thread of its own: a printer that hangs must not hold a thread that other work waits for.
    QFuture<bool> result = onOwnThread<bool>([spooler = m_spooler, printerName, bytes, documentName] {
        return spooler.send(printerName, bytes, documentName);
    });
    co_return co_await result;
}

}  // namespace corvel
