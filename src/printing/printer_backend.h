#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include "printing/page_format.h"
#include "printing/page_raster.h"
#include "printing/printer_info.h"

namespace corvel {

// The system's printers as the print queue sees them. Failures other than an AppException are the platform's.
class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;

    // The printers in the system's order; also refreshes the list printPdf looks names up in.
    virtual QCoro::Task<QList<PrinterInfo>> listPrinters() = 0;
    // Prints through the printer's driver. Throws PRINTER_UNAVAILABLE when the name (compared exactly) is neither
    // in the last listing nor in a new one; false when the system refused the job.
    virtual QCoro::Task<bool> printPdf(QString printerName, QByteArray pdf, PageFormat format, QString jobName) = 0;
    // The first page, composited on white, at the resolution given. Throws PRINT_FAILED "empty document" when
    // the document has no page.
    virtual QCoro::Task<PageRaster> rasterize(QByteArray pdf, double dotsPerInch) = 0;
    // Hands the bytes unchanged to the printer as one raw document, from a worker thread.
    virtual QCoro::Task<bool> printRaw(QString printerName, QByteArray bytes, QString documentName) = 0;
};

}  // namespace corvel
