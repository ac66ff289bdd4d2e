#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "data/models/pos_bootstrap.h"
#include "l10n/s.h"
#include "printing/document_service.h"
#include "printing/print_outcome.h"
#include "printing/records/receipt_data.h"
#include "ui/controls/toast_host.h"

namespace corvel {

class Logger;

// What the calling screen shows of a print: its toasts, only while it is still shown.
struct PrintFeedback {
    std::function<bool()> shown;
    std::function<void(const QString& text, ToastKind kind)> toast;
};

// The receipts' way to the printer, without widgets: print a receipt in one document type and tell the cashier
// how it went, print the card slips of a sale once, render a preview. The receipt is shared because its
// slips-printed mark belongs to that receipt object: the sale finish and the receipt screen may both try the
// slips, and only the first run prints them.
class ReceiptPrinter {
public:
    struct Options {
        bool showTaxes = true;
        bool cardSlips = true;
        // Told when a sale's receipt left the print queue (printed, or dropped by the cashier), with its point of
        // sale and uuid; possibly long after the print call returned, and never for a receipt still queued when the
        // program ends. Kept by the print queue meanwhile, so it must not reach into a screen.
        std::function<void(int64_t configId, QString uuid)> handed;
    };

    ReceiptPrinter(DocumentService documents, Options options, S texts, Logger& logger, PrintFeedback feedback);

    // True when the document went to the printer or into the queue. The card slips of a new sale follow (when
    // enabled and not a reprint), whatever became of the receipt.
    QCoro::Task<bool> printReceipt(std::shared_ptr<ReceiptData> receipt, QString docType, PosBootstrap bootstrap);
    // The slips alone, when enabled; the reprint flag is not consulted.
    QCoro::Task<void> printCardSlipsAfterSale(std::shared_ptr<ReceiptData> receipt, PosBootstrap bootstrap);
    // The PDF of the receipt with the template of docType; none after an error toast. A failure to read the
    // template reaches the caller.
    QCoro::Task<std::optional<QByteArray>> renderPreview(std::shared_ptr<ReceiptData> receipt, QString docType,
                                                         PosBootstrap bootstrap);

    void showOutcome(PrintOutcome outcome) const;
    const S& texts() const { return m_texts; }

    // What the cashier reads when a sale's document in docType was not printed: which document, then why.
    static QString failureText(const S& texts, const QString& docType, const std::exception_ptr& failure);

private:
    QCoro::Task<void> printSlips(std::shared_ptr<ReceiptData> receipt, PosBootstrap bootstrap);
    void toast(const QString& text, ToastKind kind) const;

    DocumentService m_documents;
    Options m_options;
    S m_texts;
    Logger& m_logger;
    PrintFeedback m_feedback;
};

}  // namespace corvel
