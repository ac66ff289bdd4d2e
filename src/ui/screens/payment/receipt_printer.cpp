/*
 * Sends a sale's receipt and its card slips to the document service and turns the result into
 * toasts and log lines. printReceipt prints the document, reports on it and then goes on to
 * printSlips, which printCardSlipsAfterSale also reaches on its own; the mark on the shared
 * receipt keeps the two ways from printing the slips twice. Both printing paths ask the queue's
 * watch after their wait, before they touch the logger or the toasts. The tasks use the members
 * throughout, so the printer object must outlive each task it has started.
 */
#include "ui/screens/payment/receipt_printer.h"

#include "core/app_exception.h"
#include "core/logger.h"
#include "printing/print_template.h"

namespace corvel {

ReceiptPrinter::ReceiptPrinter(DocumentService documents, Options options, S texts, Logger& logger,
                               PrintFeedback feedback)
    : m_documents(documents),
      m_options(options),
      m_texts(std::move(texts)),
      m_logger(logger),
      m_feedback(std::move(feedback)) {}

void ReceiptPrinter::toast(const QString& text, ToastKind kind) const {
    // Without a shown function the toast goes straight through. With one, it is asked at the
    // moment of the toast, because the screen may have closed during the print.
    if (m_feedback.toast && (!m_feedback.shown || m_feedback.shown())) {
        m_feedback.toast(text, kind);
    }
}

void ReceiptPrinter::showOutcome(PrintOutcome outcome) const {
    if (outcome == PrintOutcome::printed) {
        toast(m_texts.t(QStringLiteral("print.sent")), ToastKind::Info);
    } else {
        toast(m_texts.t(QStringLiteral("print.queued")), ToastKind::Warning);
    }
}

QString ReceiptPrinter::failureText(const S& texts, const QString& docType, const std::exception_ptr& failure) {
    // Only the thermal type is called a receipt; an a4 or a5 print gets the document text. The
    // reason follows on a second line.
    const QString what = docType == PrintTemplate::thermal ? QStringLiteral("print.receipt_failed")
                                                           : QStringLiteral("print.document_failed");
    return texts.t(what) + QLatin1Char('\n') + texts.error(failure);
}

QCoro::Task<bool> ReceiptPrinter::printReceipt(std::shared_ptr<ReceiptData> receipt, QString docType,
                                               PosBootstrap bootstrap) {
    bool result = false;
    // The handler only stores the exception. It is reported further down, after the queue has been
    // asked whether it is still open.
    std::exception_ptr failure;
    const PrinterService::OpenWatch open = m_documents.queueWatch();
    try {
        // A copy for this print, kept in the coroutine's frame until the wait is over; the shared
        // receipt stays with its other holders.
        ReceiptData document = *receipt;
        QString language = m_texts.languageCode();
        Translate translate = m_texts.translator();
        PrintJobSale sale{receipt->uuid, nullptr};
        if (m_options.handed && !receipt->uuid.isEmpty()) {
            // The closure holds copies and no pointer to this printer, since the queue may call it
            // long after the printer is gone. A receipt without a uuid gets no callback, as there
            // would be no sale to name.
            sale.left = [handed = m_options.handed, configId = bootstrap.config().id(), uuid = receipt->uuid] {
                handed(configId, uuid);
            };
        }
        const PrintOutcome outcome = co_await m_documents.printDocument(document, docType, bootstrap, language,
                                                                        m_options.showTaxes, translate, sale);
        if (!open) {
            co_return false;
        }
        showOutcome(outcome);
        result = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // A closed queue: the application is ending, and its logger may be gone.
    if (!open) {
        co_return false;
    }
    if (failure) {
        m_logger.error(QStringLiteral("Receipt ") + receipt->reference + QStringLiteral(" not printed"),
                       errorText(failure));
        toast(failureText(m_texts, docType, failure), ToastKind::Error);
    }
    // printSlips deals with its own failures, so a slip that does not print leaves the result for
    // the receipt as it is.
    if (m_options.cardSlips && !receipt->reprint) {
        co_await printSlips(receipt, bootstrap);
    }
    co_return result;
}

QCoro::Task<void> ReceiptPrinter::printCardSlipsAfterSale(std::shared_ptr<ReceiptData> receipt,
                                                          PosBootstrap bootstrap) {
    if (m_options.cardSlips) {
        co_await printSlips(std::move(receipt), std::move(bootstrap));
    }
}

QCoro::Task<void> ReceiptPrinter::printSlips(std::shared_ptr<ReceiptData> receipt, PosBootstrap bootstrap) {
    // A receipt without card payments leaves here unmarked and without a log line.
    if (receipt->slipsPrinted || receipt->cardPayments().empty()) {
        co_return;
    }
    // Marked before the wait, so a second caller during the printing does nothing.
    receipt->slipsPrinted = true;
    std::exception_ptr failure;
    const PrinterService::OpenWatch open = m_documents.queueWatch();
    try {
        ReceiptData document = *receipt;
        QString language = m_texts.languageCode();
        Translate translate = m_texts.translator();
        const PrintOutcome outcome = co_await m_documents.printCardSlips(document, bootstrap, language, translate);
        if (!open) {
            co_return;
        }
        const bool printed = outcome == PrintOutcome::printed;
        m_logger.info(QStringLiteral("Card slips of ") + receipt->reference +
                      (printed ? QStringLiteral(" printed") : QStringLiteral(" queued")));
        // Printed slips are told to the log alone; the cashier gets a toast only when they had to
        // wait in the queue.
        if (!printed) {
            showOutcome(outcome);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A closed queue: the application is ending, and its logger may be gone.
    if (!open) {
        co_return;
    }
    if (failure) {
        // Taking the mark back lets a later call try the slips again. Queued slips keep it,
        // because the queue already has them and a second run would print them twice.
        receipt->slipsPrinted = false;
        m_logger.error(QStringLiteral("Card slips of ") + receipt->reference + QStringLiteral(" not printed"),
                       errorText(failure));
        toast(m_texts.t(QStringLiteral("slip.print_failed")) + QLatin1Char('\n') + m_texts.error(failure),
              ToastKind::Error);
    }
}

QCoro::Task<std::optional<QByteArray>> ReceiptPrinter::renderPreview(std::shared_ptr<ReceiptData> receipt,
                                                                     QString docType, PosBootstrap bootstrap) {
    const int64_t configId = bootstrap.config().id();
    const PrintTemplate tpl = co_await m_documents.templateFor(configId, docType);
    // Stays empty when rendering throws, which is how the caller tells a failed preview from a
    // finished one.
    std::optional<QByteArray> pdf;
    std::exception_ptr failure;
    try {
        ReceiptData document = *receipt;
        QString language = m_texts.languageCode();
        Translate translate = m_texts.translator();
        pdf = co_await m_documents.render(document, tpl, bootstrap, language, m_options.showTaxes, translate);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        toast(m_texts.t(QStringLiteral("print.preview_failed")) + QLatin1Char('\n') + m_texts.error(failure),
              ToastKind::Error);
    }
    co_return pdf;
}

}  // namespace corvel
