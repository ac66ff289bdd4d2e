#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/json.h"
#include "data/models/pos_bootstrap.h"
#include "l10n/s.h"
#include "printing/documents/document_company.h"
#include "printing/documents/pdf_font_data.h"
#include "printing/print_outcome.h"
#include "printing/print_template.h"
#include "printing/printer_service.h"
#include "printing/records/receipt_data.h"

namespace corvel {

class SqliteStore;

// The screens' front door to documents: templates of a point of sale, the document fonts, the company block,
// rendering to PDF and handing PDFs to the print queue. Holds nothing but its two services: make one where
// it is needed and drop it.
class DocumentService {
public:
    DocumentService(SqliteStore& store, PrinterService& printer) : m_store(store), m_printer(printer) {}

    QCoro::Task<PrintTemplate> templateFor(int64_t configId, QString docType);
    QCoro::Task<void> saveTemplate(int64_t configId, PrintTemplate tpl);

    // The four document fonts, read from the program's assets once per process; raises PDF_FAILED when a file
    // cannot be read.
    static PdfFontData loadFonts();
    // Where loadFonts reads (empty: the program's assets); another folder is read at the next load.
    static void setFontFolder(const QString& folder);

    static DocumentCompany company(const PosBootstrap& bootstrap);

    QCoro::Task<QByteArray> render(ReceiptData receipt, PrintTemplate tpl, PosBootstrap bootstrap, QString language,
                                   bool showTaxes, Translate translate);
    QCoro::Task<QByteArray> renderSessionReport(Json report, PosBootstrap bootstrap, QString language, bool showTaxes,
                                                Translate translate);

    // Render and queue: the document with its type's template and copies; each card payment's customer and
    // merchant slips (one copy each); a session report (one copy). The document's job carries its sale (see
    // PrintJobSale).
    QCoro::Task<PrintOutcome> printDocument(ReceiptData receipt, QString docType, PosBootstrap bootstrap,
                                            QString language, bool showTaxes, Translate translate,
                                            PrintJobSale sale = PrintJobSale());
    QCoro::Task<PrintOutcome> printCardSlips(ReceiptData receipt, PosBootstrap bootstrap, QString language,
                                             Translate translate);
    QCoro::Task<PrintOutcome> printSessionReport(Json report, PosBootstrap bootstrap, QString language, bool showTaxes,
                                                 Translate translate);

    static ReceiptData sample(const PosBootstrap& bootstrap);

    // Whether the print queue is still open: once it has closed, the application is ending and a print that
    // resumes touches neither the queue nor what lives only as long as it.
    PrinterService::OpenWatch queueWatch() const { return m_printer.watch(); }

private:
    SqliteStore& m_store;
    PrinterService& m_printer;
};

}  // namespace corvel
