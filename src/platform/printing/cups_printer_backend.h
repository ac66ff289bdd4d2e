#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "platform/printing/raw_spooler.h"
#include "printing/printer_backend.h"

namespace corvel {

// The printers of a CUPS server: listing, PDF jobs and raw documents (through the spooler table) each on a thread
// of its own, which the end of the program never waits for; every call to the server has a time limit. Pages are
// rendered with QtPdf. No server means no printers, not an error; a server that answers without its list (an error,
// or silence past the time limit) makes the listing throw, and the last listing stays the one printPdf looks in.
class CupsPrinterBackend final : public PrinterBackend {
public:
    // server: a host or local socket path; empty means the system's server.
    explicit CupsPrinterBackend(QString server = {});
    // For tests: raw documents through another spooler table.
    CupsPrinterBackend(QString server, RawSpooler spooler);

    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(QString printerName, QByteArray pdf, PageFormat format, QString jobName) override;
    QCoro::Task<PageRaster> rasterize(QByteArray pdf, double dotsPerInch) override;
    QCoro::Task<bool> printRaw(QString printerName, QByteArray bytes, QString documentName) override;

private:
    QString m_server;
    RawSpooler m_spooler;
    // The last listing, where printPdf looks a name up before it lists again.
    std::shared_ptr<QList<PrinterInfo>> m_listed;
};

}  // namespace corvel
