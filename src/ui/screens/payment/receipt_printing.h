#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>

#include "data/models/pos_bootstrap.h"
#include "printing/document_service.h"
#include "printing/print_outcome.h"
#include "printing/records/receipt_data.h"
#include "ui/screens/payment/receipt_printer.h"

class QWidget;

namespace corvel {

class AppContext;

// The screens' way to print and preview receipts: each call builds its printer over the services bundle, the
// settings of the moment and the calling screen's language, and shows its toasts only while that screen is
// still there (the log lines are written in any case).
DocumentService documentServiceOf(AppContext& app);
ReceiptPrinter receiptPrinterFor(QWidget* context, AppContext& app);
void showPrintOutcome(QWidget* context, PrintOutcome outcome);

// A print started without waiting: its result is the toasts it shows.
QCoro::Task<void> printAndForget(QCoro::Task<bool> print);

QCoro::Task<bool> printReceipt(QWidget* context, AppContext& app, std::shared_ptr<ReceiptData> receipt, QString docType,
                               PosBootstrap bootstrap);
QCoro::Task<void> printCardSlipsAfterSale(QWidget* context, AppContext& app, std::shared_ptr<ReceiptData> receipt,
                                          PosBootstrap bootstrap);
// Renders the receipt and shows it in the PDF dialog, whose Print prints it like printReceipt; completes when the
// dialog has closed (or at once after an error toast).
QCoro::Task<void> previewReceipt(QWidget* context, AppContext& app, std::shared_ptr<ReceiptData> receipt,
                                 QString docType, PosBootstrap bootstrap);

}  // namespace corvel
