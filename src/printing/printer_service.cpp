/*
 * Queues print jobs and runs them one at a time for each printer key, trying failed ones again
 * later. The submit methods wrap their work in a body that can be run repeatedly; submitJob queues
 * it, starts a pump for the key and waits a limited time for the first answer. The pump goes
 * through the waiting jobs in queue order, and endRun arms one timer that starts the pumps again.
 * Changes to m_jobs are shown to users through publish. Since coroutines can outlast the service,
 * they check an OpenWatch after waiting and before using members.
 */
#include "printing/printer_service.h"

#include <algorithm>
#include <utility>

#include "core/app_exception.h"
#include "core/clock.h"
#include "core/logger.h"
#include "core/spawn.h"
#include "printing/esc_pos.h"
#include "printing/one_shot_signal.h"

namespace corvel {

namespace {

const QString labelsJobName = QStringLiteral("Corvel POS labels");

// A coroutine that resumes after the service closed must not touch it.
void ensureOpen(const PrinterService::OpenWatch& open) {
    if (!open) {
        throw AppException(ErrorCode::printFailed, QStringLiteral("print service closed"));
    }
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// 80 mm comes to about 226.77 points.
constexpr double pointsPerMm = 72.0 / 25.4;

// One run of a job's body, which may go on after the pump stopped waiting for it.
struct Attempt {
    // The pump and runAttempt share ownership of the attempt, so a body that ends long after the
    // pump gave up still has a live signal to settle.
    OneShotSignal done;
    std::exception_ptr error;
};

// The parameters are taken by value so that the coroutine frame owns them. The error is stored
// before the signal is settled, so a woken pump sees it, and no exception of the body escapes.
QCoro::Task<void> runAttempt(std::function<QCoro::Task<void>()> body, std::shared_ptr<Attempt> attempt) {
    try {
        co_await body();
    } catch (...) {
        attempt->error = std::current_exception();
    }
    attempt->done.settle();
}

}  // namespace

// Shared by m_jobs, a pump's snapshot and the waiting caller, so a job taken off the queue lives
// on until the last of them lets go.
struct PrinterService::QueuedJob {
    QString id;
    QString label;
    QString printerName;
    PrintJobKind kind = PrintJobKind::document;
    JobBody run;
    int attempts = 0;
    QDateTime createdAt;
    bool waiting = true;
    OneShotSignal done;
    bool printed = false;  // the value done was settled with
    PrintJobSale sale;

    // The first answer stands. A job that failed once and prints on a retry keeps printed false,
    // because its caller was already told.
    void complete(bool value) {
        if (!done.isSettled()) {
            printed = value;
            done.settle();
        }
    }

    // Once only: the job is out of the queue for good.
    void leave() {
        // Emptied before the call, so a second leave, even one made from inside the callback, does
        // nothing.
        const std::function<void()> left = std::exchange(sale.left, nullptr);
        if (left) {
            left();
        }
    }
};

PrinterService::PrinterService(PrinterBackend& backend, Logger& logger, const Clock& clock, PrintQueueTimings timings,
                               QObject* parent)
    : QObject(parent),
      m_backend(backend),
      m_logger(logger),
      m_clock(clock),
      m_timings(timings),
      m_closed(std::make_shared<OneShotSignal>()) {
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PrinterService::retryAll);
}

PrinterService::~PrinterService() {
    close();
}

PrinterService::OpenWatch::operator bool() const {
    // The watch shares ownership of the signal, so it can be asked after the service itself is
    // gone.
    return !m_closed->isSettled();
}

PrinterService::OpenWatch PrinterService::watch() const {
    return OpenWatch(m_closed);
}

// Runs once, though the destructor calls it again. The sale callbacks are dropped before the
// signal is settled, because callers resume inside settleNow.
void PrinterService::close() {
    if (m_closed->isSettled()) {
        return;
    }
    m_retryTimer.stop();
    for (const std::shared_ptr<QueuedJob>& job : m_jobs) {
        notPrinted(job->label);
        job->sale.left = nullptr;  // never printed: what it would settle stays due
    }
    // The waiting callers resume inside this call and see the queue closed.
    m_closed->settleNow();
}

void PrinterService::notPrinted(const QString& label) {
    m_logger.warning(QStringLiteral("Print job ") + quoted(label) +
                     QStringLiteral(" not printed: the print queue closed"));
}

QCoro::Task<PrintOutcome> PrinterService::submitPdf(QByteArray pdf, PrintTemplate printTemplate, QString label,
                                                    std::optional<int> copies, PrintJobKind kind, PrintJobSale sale) {
    const OpenWatch open = watch();
    if (!open) {
        notPrinted(label);
        co_return PrintOutcome::queued;
    }
    // A count given by the caller wins over the template's.
    const int count = copies.value_or(printTemplate.copies);
    std::optional<QByteArray> escPos;
    if (printTemplate.directEscPos()) {
        std::exception_ptr failure;
        try {
            // Converted once, before queueing: retries reuse the bytes, and a failed conversion
            // reaches the caller as an exception instead of becoming a queued job.
            escPos = co_await escPosJob(pdf, printTemplate);
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked before the failure is looked at, since reporting it uses the logger member.
        if (!open) {
            co_return PrintOutcome::queued;
        }
        if (failure) {
            const QString error = errorText(failure);
            m_logger.error(QStringLiteral("ESC/POS conversion of ") + quoted(label) + QStringLiteral(" failed"), error);
            throw AppException(ErrorCode::printFailed, error);
        }
    }
    // Named values only: GCC 12 destroys some temporaries of a co_await expression twice.
    DocumentJob job;
    job.pdf = std::move(pdf);
    job.printTemplate = printTemplate;
    job.label = label;
    job.copies = count;
    job.escPos = std::move(escPos);
    job.format = formatOf(printTemplate);
    // Copies of the job share this counter, so a retry goes on where the last attempt ended: with
    // 3 copies and a failure on the third, the next attempt prints one.
    job.printedCopies = std::make_shared<int>(0);
    JobBody body = [this, job] { return printDocument(job); };
    co_return co_await submitJob(label, printTemplate.printerName, std::move(body), kind, std::move(sale));
}

QCoro::Task<void> PrinterService::printDocument(DocumentJob job) {
    const OpenWatch open = watch();
    // Looked up on every attempt, so a retry follows a default printer that has changed since.
    const QString name = co_await resolvePrinter(job.printTemplate);
    ensureOpen(open);
    while (*job.printedCopies < job.copies) {
        bool sent = false;
        // An if rather than ?: around the awaits: GCC 12 mishandles co_await inside a conditional expression.
        if (job.escPos) {
            sent = co_await m_backend.printRaw(name, *job.escPos, job.label);
        } else {
            sent = co_await m_backend.printPdf(name, job.pdf, job.format, job.label);
        }
        ensureOpen(open);
        // A refusal is treated as a failure: the throw ends the attempt, and the job stays in the
        // queue.
        if (!sent) {
            throw AppException(ErrorCode::printFailed, name);
        }
        // Counted after the printer accepted the copy, so a failed one is sent again.
        ++*job.printedCopies;
    }
    m_logger.info(QStringLiteral("Printed ") + quoted(job.label) + QStringLiteral(" on ") + quoted(name) +
                  QStringLiteral(" (") + QString::number(job.copies) + QStringLiteral(" copies)"));
}

QCoro::Task<PrintOutcome> PrinterService::submitPdfOn(QString printerName, QByteArray pdf, PageFormat format) {
    JobBody body = [this, printerName, pdf, format] { return printPdfOn(printerName, pdf, format); };
    co_return co_await submitJob(labelsJobName, printerName, std::move(body), PrintJobKind::labels);
}

QCoro::Task<void> PrinterService::printPdfOn(QString printerName, QByteArray pdf, PageFormat format) {
    const OpenWatch open = watch();
    ensureOpen(open);
    const QString name = co_await resolvePrinterName(printerName);
    ensureOpen(open);
    bool sent = false;
    try {
        sent = co_await m_backend.printPdf(name, pdf, format, labelsJobName);
        // Inside the try on purpose: what it throws is an AppException and passes through the
        // first handler unchanged.
        ensureOpen(open);
    } catch (const AppException&) {
        throw;
    } catch (...) {
        // Comes before the logging, which would touch a closed service.
        ensureOpen(open);
        const QString error = errorText(std::current_exception());
        m_logger.error(QStringLiteral("Print job ") + quoted(labelsJobName) + QStringLiteral(" on ") + quoted(name) +
                           QStringLiteral(" failed"),
                       error);
        throw AppException(ErrorCode::printFailed, error);
    }
    if (!sent) {
        throw AppException(ErrorCode::printFailed, name);
    }
    m_logger.info(QStringLiteral("Printed ") + quoted(labelsJobName) + QStringLiteral(" on ") + quoted(name));
}

QCoro::Task<QList<PrinterInfo>> PrinterService::printers() {
    const OpenWatch open = watch();
    QList<PrinterInfo> list;
    std::exception_ptr failure;
    try {
        list = co_await m_backend.listPrinters();
    } catch (...) {
        // A failed listing gives an empty list, so the resolvers built on this report the printer
        // as unavailable.
        failure = std::current_exception();
    }
    if (failure && open) {
        m_logger.error(QStringLiteral("Cannot list printers"), errorText(failure));
    }
    co_return list;
}

QCoro::Task<QString> PrinterService::resolvePrinterName(QString printerName) {
    const QList<PrinterInfo> all = co_await printers();
    // An empty name stands for the default printer, which must also be available. A named printer
    // must match exactly, and one that is listed but unavailable counts the same as a missing one.
    if (printerName.isEmpty()) {
        for (const PrinterInfo& p : all) {
            if (p.isDefault && p.isAvailable) {
                co_return p.name;
            }
        }
        throw AppException(ErrorCode::printerUnavailable, QStringLiteral("no default printer"));
    }
    for (const PrinterInfo& p : all) {
        if (p.name == printerName) {
            if (p.isAvailable) {
                co_return p.name;
            }
            break;
        }
    }
    throw AppException(ErrorCode::printerUnavailable, printerName);
}

QCoro::Task<QString> PrinterService::resolvePrinter(PrintTemplate printTemplate) {
    co_return co_await resolvePrinterName(printTemplate.printerName);
}

QCoro::Task<PrintOutcome> PrinterService::submitJob(QString label, QString key, JobBody run, PrintJobKind kind,
                                                    PrintJobSale sale) {
    const OpenWatch open = watch();
    if (!open) {
        notPrinted(label);
        co_return PrintOutcome::queued;
    }
    auto job = std::make_shared<QueuedJob>();
    // The sequence number keeps jobs of the same millisecond apart: 1700000000000 ms with sequence
    // 4 gives "1700000000000000-4".
    job->id =
        QString::number(m_clock.nowUtc().toMSecsSinceEpoch() * 1000) + QLatin1Char('-') + QString::number(m_sequence++);
    job->label = label;
    // The name as requested, empty for the default. Jobs for the default and jobs naming that same
    // printer therefore have separate pumps.
    job->printerName = key;
    job->kind = kind;
    job->run = std::move(run);
    job->sale = std::move(sale);
    job->createdAt = m_clock.nowLocal();
    m_jobs.append(job);
    publish();
    startPump(key);

    // Points at the signal but owns the whole job, so a cancel during the wait cannot free it.
    const std::shared_ptr<OneShotSignal> done(job, &job->done);
    const std::shared_ptr<OneShotSignal> closed = m_closed;
    const bool ended = co_await OneShotSignal::settledWithin(done, m_timings.callerWait, closed);
    if (!open) {
        co_return PrintOutcome::queued;  // close logged the job
    }
    // A failed, stopped or cancelled job ends the wait with printed false, and a slow one outlasts
    // callerWait; both are answered as queued.
    if (ended && job->printed) {
        co_return PrintOutcome::printed;
    }
    m_logger.warning(QStringLiteral("Print job ") + quoted(label) + QStringLiteral(" queued (printer ") +
                     quoted(key.isEmpty() ? QStringLiteral("default") : key) + QLatin1Char(')'));
    co_return PrintOutcome::queued;
}

void PrinterService::startPump(const QString& key) {
    if (m_closed->isSettled()) {
        return;
    }
    spawn(pump(key), QStringLiteral("print queue"), m_logger);
}

QCoro::Task<void> PrinterService::pump(QString key) {
    // One run per key at a time. A job added during a run is not in its snapshot; endRun finds it
    // waiting and arms the timer for it.
    if (m_busy.contains(key)) {
        co_return;
    }
    m_busy.insert(key);
    const OpenWatch open = watch();
    const std::shared_ptr<OneShotSignal> closed = m_closed;
    try {
        // A copy, because m_jobs can change during each wait below.
        const QList<std::shared_ptr<QueuedJob>> snapshot = m_jobs;
        for (const std::shared_ptr<QueuedJob>& job : snapshot) {
            // Checked when the job's turn comes, as a user may have cancelled it while an earlier
            // one was printing.
            if (job->printerName != key || !job->waiting || !isLive(job)) {
                continue;
            }
            ++job->attempts;
            auto attempt = std::make_shared<Attempt>();
            // The task starts at once and is not awaited, so the pump can stop waiting for a body
            // that hangs.
            runAttempt(job->run, attempt);
            const std::shared_ptr<OneShotSignal> attemptDone(attempt, &attempt->done);
            const bool answered = co_await OneShotSignal::settledWithin(attemptDone, m_timings.attemptLimit, closed);
            if (!open) {
                // Leaves m_busy alone and skips endRun, because the members may be gone.
                co_return;  // the service closed during the attempt, which goes on unwatched
            }
            if (!answered) {
                // The attempt goes on unwatched; whatever it does later is ignored.
                job->waiting = false;
                m_logger.warning(QStringLiteral("Printer ") + quoted(key) + QStringLiteral(" does not answer: job ") +
                                 quoted(job->label) + QStringLiteral(" stopped"));
                job->complete(false);
                publish();
                continue;
            }
            if (!attempt->error) {
                // Removed before leave runs, so holdsSale no longer finds this job when the sale's
                // callback is called. For a job cancelled during the attempt, these three calls
                // change nothing.
                m_jobs.removeOne(job);
                job->complete(true);
                job->leave();
                if (job->attempts > 1) {
                    m_logger.info(QStringLiteral("Queued print job ") + quoted(job->label) +
                                  QStringLiteral(" printed"));
                }
                publish();
                continue;
            }
            m_logger.debug(QStringLiteral("Print job ") + quoted(job->label) + QStringLiteral(" failed: ") +
                           errorText(attempt->error));
            // With the window at 30 minutes, a job created at 10:00 that fails at 10:29 is tried
            // again, and one that fails at 10:31 stops until a user retries it.
            if (job->createdAt.msecsTo(m_clock.nowLocal()) > m_timings.retryWindow.count()) {
                job->waiting = false;
            }
            job->complete(false);
            publish();
            break;  // the jobs after it on this printer wait for the next run
        }
    } catch (...) {
        // Without this the key would stay busy and no later run could start for that printer.
        m_busy.remove(key);
        throw;
    }
    endRun(key);
}

void PrinterService::endRun(const QString& key) {
    m_busy.remove(key);
    // One timer serves all printers, so the end of a run on one also restarts the pause for the
    // others. Stopped jobs do not arm it.
    m_retryTimer.stop();
    const bool anyWaiting =
        std::any_of(m_jobs.cbegin(), m_jobs.cend(), [](const std::shared_ptr<QueuedJob>& job) { return job->waiting; });
    if (anyWaiting) {
        m_retryTimer.start(m_timings.retryDelay);
    }
}

void PrinterService::retryAll() {
    // Keys are gathered first, once each, so that no pump changes m_jobs while it is being walked.
    QStringList keys;
    for (const std::shared_ptr<QueuedJob>& job : m_jobs) {
        if (job->waiting && !keys.contains(job->printerName)) {
            keys.append(job->printerName);
        }
    }
    for (const QString& key : keys) {
        startPump(key);
    }
}

void PrinterService::retryJob(const QString& id) {
    const std::shared_ptr<QueuedJob> job = find(id);
    if (!job) {
        return;
    }
    // Wakes a stopped job and opens a new retry window; the attempt count goes on from where it
    // was. The run it starts also takes the printer's other waiting jobs, in queue order.
    job->waiting = true;
    job->createdAt = m_clock.nowLocal();
    publish();
    startPump(job->printerName);
}

// Unlike retryAll, this also wakes stopped jobs and renews the window of each one.
void PrinterService::retryEvery() {
    QStringList keys;
    for (const std::shared_ptr<QueuedJob>& job : m_jobs) {
        job->waiting = true;
        job->createdAt = m_clock.nowLocal();
        if (!keys.contains(job->printerName)) {
            keys.append(job->printerName);
        }
    }
    publish();
    for (const QString& key : keys) {
        startPump(key);
    }
}

void PrinterService::cancelJob(const QString& id) {
    const std::shared_ptr<QueuedJob> job = find(id);
    if (!job) {
        return;
    }
    // A running attempt is not interrupted, so paper may still come out; the job just leaves the
    // queue, and its caller, if still waiting, is told it was queued.
    m_jobs.removeOne(job);
    job->complete(false);
    job->leave();
    m_logger.warning(QStringLiteral("Print job ") + quoted(job->label) + QStringLiteral(" cancelled by the user"));
    publish();
}

bool PrinterService::holdsSale(const QString& uuid) const {
    // Jobs without a sale, such as labels, have an empty uuid and would otherwise match.
    if (uuid.isEmpty()) {
        return false;
    }
    const auto ofSale = [&uuid](const std::shared_ptr<QueuedJob>& job) { return job->sale.uuid == uuid; };
    const auto made = [&uuid](const std::weak_ptr<const QString>& entry) {
        // Expired entries stay listed until the next preparingSale, so they are skipped here.
        const std::shared_ptr<const QString> sale = entry.lock();
        return sale && *sale == uuid;
    };
    return std::any_of(m_jobs.cbegin(), m_jobs.cend(), ofSale) ||
           std::any_of(m_preparing.cbegin(), m_preparing.cend(), made);
}

// The sale counts as held while the returned token lives, which covers the time before its receipt
// is queued. Several tokens for one sale may exist, and it is held until the last is gone.
std::shared_ptr<const void> PrinterService::preparingSale(const QString& uuid) {
    if (uuid.isEmpty()) {
        return nullptr;
    }
    // Held by the token alone: it may outlive the service, and nothing has to be told when it goes.
    auto token = std::make_shared<const QString>(uuid);
    m_preparing.removeIf([](const std::weak_ptr<const QString>& entry) { return entry.expired(); });
    m_preparing.append(token);
    return token;
}

bool PrinterService::isLive(const std::shared_ptr<QueuedJob>& job) const {
    return m_jobs.contains(job);
}

std::shared_ptr<PrinterService::QueuedJob> PrinterService::find(const QString& id) const {
    for (const std::shared_ptr<QueuedJob>& job : m_jobs) {
        if (job->id == id) {
            return job;
        }
    }
    return nullptr;
}

// Call after each change to m_jobs that users should see. The attempt count raised at the start of
// a run shows up with the next publish. The list is stored before the signal is emitted, so slots
// find it up to date.
void PrinterService::publish() {
    QList<PrintJobInfo> jobs;
    jobs.reserve(m_jobs.size());
    for (const std::shared_ptr<QueuedJob>& job : m_jobs) {
        jobs.append(PrintJobInfo{job->id, job->label, job->printerName, job->attempts, job->createdAt, job->waiting,
                                 job->kind});
    }
    m_queue = jobs;
    emit queueChanged(m_queue);
}

PageFormat PrinterService::formatOf(const PrintTemplate& printTemplate) {
    PageFormat format;
    // The width comes from the template but the height from the type, so an a4 template with an
    // altered width is still 297 mm high. A roll keeps the infinite default.
    format.widthPoints = printTemplate.paperWidthMm * pointsPerMm;
    if (printTemplate.docType == PrintTemplate::a4) {
        format.heightPoints = 297 * pointsPerMm;
    } else if (printTemplate.docType == PrintTemplate::a5) {
        format.heightPoints = 210 * pointsPerMm;
    }
    return format;
}

QCoro::Task<QByteArray> PrinterService::escPosJob(QByteArray pdf, PrintTemplate printTemplate) {
    // At 576 dots on 80 mm the resolution is 182.88 dots per inch, so a page as wide as the paper
    // comes out 576 pixels wide, matching the dots passed on below.
    const PageRaster raster = co_await m_backend.rasterize(pdf, printTemplate.rasterDotsPerInch());
    const EscPos::Monochrome image = EscPos::monochrome(raster.rgba, raster.width, raster.height,
                                                        printTemplate.printerDots, printTemplate.printDarkness);
    co_return EscPos::job(image.image, image.widthBytes, image.rows, printTemplate.autoCut);
}

}  // namespace corvel
