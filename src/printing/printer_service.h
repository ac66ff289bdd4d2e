#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "printing/page_format.h"
#include "printing/print_job_info.h"
#include "printing/print_outcome.h"
#include "printing/print_queue_timings.h"
#include "printing/print_template.h"
#include "printing/printer_backend.h"

namespace corvel {

class Clock;
class Logger;
class OneShotSignal;

// The one print dispatcher: every document goes through one in-memory queue with one pump per printer key.
// A caller waits a few seconds for its document; the queue keeps trying failed jobs in the background for a
// while, and stops a job whose printer does not answer until a user retries it. Runs on the event loop's thread.
//
// Its owner closes it while the objects its callers resume into still exist: a caller still waiting for its
// document would otherwise wake after them, or never (its frame lost when the event loop has ended).
class PrinterService final : public QObject {
    Q_OBJECT
public:
    // Whether the queue is still open. A coroutine that waits on the queue takes one before its first wait and,
    // after each, touches the queue (and what lives only as long as it) only while it says open: a closed queue
    // may already be destroyed.
    class OpenWatch {
    public:
        explicit operator bool() const;

    private:
        friend class PrinterService;
        explicit OpenWatch(std::shared_ptr<const OneShotSignal> closed) : m_closed(std::move(closed)) {}

        std::shared_ptr<const OneShotSignal> m_closed;
    };

    PrinterService(PrinterBackend& backend, Logger& logger, const Clock& clock, PrintQueueTimings timings = {},
                   QObject* parent = nullptr);
    // Closes first.
    ~PrinterService() override;

    // Ends every caller's wait now, before this returns: each gets queued and finishes. A submission after it is
    // answered queued at once, with nothing printed and nothing left running on the service; the jobs still in
    // the queue are logged as not printed. Once only: later calls do nothing.
    void close();
    OpenWatch watch() const;

    // Prints with the template's printer, mode and copies (copies: the template's when not given). Throws
    // PRINT_FAILED only when the document cannot be turned into ESC/POS bytes; nothing is queued then.
    QCoro::Task<PrintOutcome> submitPdf(QByteArray pdf, PrintTemplate printTemplate, QString label,
                                        std::optional<int> copies = std::nullopt,
                                        PrintJobKind kind = PrintJobKind::document, PrintJobSale sale = PrintJobSale());
    // Queues a label document for the printer named (empty: the default printer).
    QCoro::Task<PrintOutcome> submitPdfOn(QString printerName, QByteArray pdf, PageFormat format);
    // Prints a label document once, now.
    QCoro::Task<void> printPdfOn(QString printerName, QByteArray pdf, PageFormat format);

    // The system's printers; an error is logged and gives none.
    QCoro::Task<QList<PrinterInfo>> printers();
    // The printer to use for a name (empty: the default printer); throws PRINTER_UNAVAILABLE.
    QCoro::Task<QString> resolvePrinterName(QString printerName);
    QCoro::Task<QString> resolvePrinter(PrintTemplate printTemplate);

    void retryJob(const QString& id);
    void cancelJob(const QString& id);
    void retryAll();
    // Every job in the queue tried again now, also those stopped until a user retries them.
    void retryEvery();

    // Whether a job of that sale is still in the queue (waiting, or stopped until a user retries it), or its document
    // is still being made for it (see preparingSale).
    bool holdsSale(const QString& uuid) const;
    // Counts a document of that sale as held from before it is rendered until the returned token goes, which its
    // maker keeps until the job is queued: a cashier who leaves meanwhile must not settle what the job will.
    std::shared_ptr<const void> preparingSale(const QString& uuid);

    // The queue as users see it, in submission order.
    const QList<PrintJobInfo>& queue() const { return m_queue; }

    static PageFormat formatOf(const PrintTemplate& printTemplate);
    // The ESC/POS job of the document's first page.
    QCoro::Task<QByteArray> escPosJob(QByteArray pdf, PrintTemplate printTemplate);

signals:
    void queueChanged(const QList<PrintJobInfo>& jobs);

private:
    struct QueuedJob;
    using JobBody = std::function<QCoro::Task<void>()>;

    // What a document job keeps between its attempts; printedCopies is shared by all of them.
    struct DocumentJob {
        QByteArray pdf;
        PrintTemplate printTemplate;
        QString label;
        int copies = 1;
        std::optional<QByteArray> escPos;
        PageFormat format;
        std::shared_ptr<int> printedCopies;
    };

    QCoro::Task<void> printDocument(DocumentJob job);

    QCoro::Task<PrintOutcome> submitJob(QString label, QString key, JobBody run, PrintJobKind kind,
                                        PrintJobSale sale = PrintJobSale());
    QCoro::Task<void> pump(QString key);
    void startPump(const QString& key);
    void endRun(const QString& key);
    bool isLive(const std::shared_ptr<QueuedJob>& job) const;
    std::shared_ptr<QueuedJob> find(const QString& id) const;
    void publish();
    void notPrinted(const QString& label);

    PrinterBackend& m_backend;
    Logger& m_logger;
    const Clock& m_clock;
    PrintQueueTimings m_timings;
    QList<std::shared_ptr<QueuedJob>> m_jobs;
    QSet<QString> m_busy;
    QTimer m_retryTimer;
    int64_t m_sequence = 0;
    QList<PrintJobInfo> m_queue;
    // The sales whose documents are being made; an entry ends with its maker's token.
    QList<std::weak_ptr<const QString>> m_preparing;
    // Settled by close; shared with the waiting coroutines, which may outlive the service.
    std::shared_ptr<OneShotSignal> m_closed;
};

}  // namespace corvel
