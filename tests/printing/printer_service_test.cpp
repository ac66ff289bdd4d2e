/*
 * Drives PrinterService against a scripted back end, a clock moved by hand and a logger that keeps
 * its texts. A submission travels through the service's queue to FakePrinterBackend, whose
 * prepared answers decide whether the attempt prints, fails or hangs; the test then reads the
 * outcome given to the caller, the queue, the published lists and the log. Two kinds of time are
 * in play: retry delays and attempt limits run in real time on the event loop, while the age of a
 * job follows the manual clock. The Queue fixture holds one such set and must wind down its open
 * calls before it goes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <map>

#include "core/app_exception.h"
#include "core/clock.h"
#include "fake_printer_backend.h"
#include "printing/printer_service.h"
#include "support/capture_logger.h"
#include "support/run_task.h"
#include "support/wait_until.h"

using namespace corvel;
using namespace std::chrono_literals;
using test::FakePrinterBackend;
using Answer = FakePrinterBackend::Answer;

namespace {

using test::waitUntil;

// Lets the event loop run for a while, for checks that something does not happen.
void idle(int ms) {
    // The condition never holds, so this runs for the full time, and the result is of no interest.
    waitUntil([] { return false; }, ms);
}

// The outcome of a submission left running; shared, since it may end after the case that started it.
using Pending = std::shared_ptr<std::optional<PrintOutcome>>;

// Both parameters are taken by value so that they live in the coroutine's own frame: the caller
// has usually returned by the time the outcome arrives.
QCoro::Task<void> into(QCoro::Task<PrintOutcome> task, Pending out) {
    *out = co_await std::move(task);
}

Pending start(QCoro::Task<PrintOutcome> task) {
    auto out = std::make_shared<std::optional<PrintOutcome>>();
    // A QCoro task starts at once and goes on after its Task object is dropped. The call therefore
    // returns at the first real suspension, and with a back end that answers immediately the whole
    // attempt is already over by then.
    into(std::move(task), out);
    return out;
}

struct Queue {
    // In order: how long a caller waits for the outcome, how long one attempt may take, the delay
    // before a retry, and how long after its creation a job is still retried. The first is long
    // next to the second, so that a hanging printer is normally noticed before the caller gives
    // up.
    explicit Queue(PrintQueueTimings timings = {5000ms, 150ms, 40ms, 30min})
        : service(backend, logger, clock, timings) {
        // Keeps each published list, so a case can look at states that lasted only for the length
        // of a call.
        QObject::connect(&service, &PrinterService::queueChanged,
                         [this](const QList<PrintJobInfo>& jobs) { published.append(jobs); });
        // Name, whether it is the default, whether it is available.
        backend.printers = {{"P", true, true}, {"Q", false, true}};
    }
    // Every caller and attempt ends before the next case reuses this memory.
    ~Queue() {
        for (const PrintJobInfo& job : service.queue()) {
            service.cancelJob(job.id);
        }
        // Has to come before the wait below, since a call parked on Answer::hang does not end
        // until this signal is settled.
        backend.releaseHung.settle();
        // A busy machine may take longer than any fixed pause to end the released calls and what awaits them.
        EXPECT_TRUE(waitUntil([this] { return backend.callsUnanswered == 0; }));
        // The counter drops while the fake's coroutine is ending, before the service code awaiting
        // it has resumed; a few more turns of the loop let that code finish.
        idle(20);
    }

    // Starts from the a4 defaults in spite of its name, so jobs go out through printPdf and need
    // no raster.
    PrintTemplate roll(const QString& printer = {}, int copies = 1) const {
        PrintTemplate t = PrintTemplate::defaults(PrintTemplate::a4);
        t.printerName = printer;
        t.copies = copies;
        return t;
    }
    // Runs the event loop until the caller has its answer. PrintOutcome::queued means only that
    // the job was not printed by then.
    PrintOutcome submit(const QString& label, const QString& printer = {}, int copies = 1) {
        return test::runTask(service.submitPdf("%PDF " + label.toUtf8(), roll(printer, copies), label));
    }
    // Lists jobs in the order they printed, once per copy; refused and unfinished calls are not in
    // backend.calls.
    QStringList printedLabels() const {
        QStringList out;
        for (const auto& call : backend.calls) {
            out << call.jobName;
        }
        return out;
    }

    // Members are destroyed in reverse order, so the service goes before the clock, logger and
    // back end it was built with.
    ManualClock clock;
    test::CaptureLogger logger;
    FakePrinterBackend backend;
    PrinterService service;
    QList<QList<PrintJobInfo>> published;
};

}  // namespace

TEST(PrinterService, QueueCases) {
    struct Case {
        const char* name;
        std::function<void(Queue&)> run;
    };
    // Each case is a void lambda, which lets it use the ASSERT macros: these return from the
    // enclosing function, so a failed one ends its own case and the next still runs.
    const Case cases[] = {
        {"a sale's job tells its end once it left the queue: printed or dropped, not refused nor closed",
         [](Queue& q) {
             // Counts the end notices per sale, so that a second notice for the same job would
             // show as well.
             std::map<QString, int> left;
             const auto submitOf = [&q, &left](const QString& uuid) {
                 return start(q.service.submitPdf("%PDF", q.roll(), uuid, std::nullopt, PrintJobKind::receipt,
                                                  PrintJobSale{uuid, [&left, uuid] { ++left[uuid]; }}));
             };
             // One refusal, then the fake prints: the caller hears "queued" and the retry 40 ms
             // later succeeds.
             q.backend.answers["P"] = {Answer::refuse};
             const Pending printed = submitOf("printed");
             ASSERT_TRUE(waitUntil([&] { return printed->has_value(); }));
             EXPECT_EQ(**printed, PrintOutcome::queued);
             EXPECT_TRUE(q.service.holdsSale("printed"));
             EXPECT_EQ(left["printed"], 0) << "refused: still the printer's to do";
             ASSERT_TRUE(waitUntil([&] { return q.service.queue().isEmpty(); }));
             EXPECT_EQ(left["printed"], 1);
             EXPECT_FALSE(q.service.holdsSale("printed"));

             // Far more refusals than retries can use up during the case, so neither job can print
             // by itself.
             q.backend.answers["P"] = QList<Answer>(1000, Answer::refuse);
             const Pending dropped = submitOf("dropped");
             const Pending kept = submitOf("kept");
             ASSERT_TRUE(waitUntil([&] { return dropped->has_value() && kept->has_value(); }));
             // Jobs stand in the order they were submitted, so the first is "dropped". Its notice
             // is expected within the call, without a turn of the event loop.
             q.service.cancelJob(q.service.queue()[0].id);
             EXPECT_EQ(left["dropped"], 1);
             q.service.close();
             // The first entry is now "kept". It is still listed after close(), but cancelling it
             // there no longer reports an end.
             q.service.cancelJob(q.service.queue()[0].id);
             EXPECT_EQ(left["kept"], 0) << "the queue closed with it inside";
             EXPECT_EQ(left["printed"], 1);
         }},
        {"immediate success",
         [](Queue& q) {
             EXPECT_EQ(q.submit("Receipt"), PrintOutcome::printed);
             EXPECT_TRUE(q.service.queue().isEmpty());
             // One list with the job in it and one without: entering and leaving the queue are
             // both published.
             ASSERT_EQ(q.published.size(), 2);
             EXPECT_EQ(q.published[0].size(), 1);
             EXPECT_TRUE(q.published[1].isEmpty());
             EXPECT_EQ(q.printedLabels(), QStringList{"Receipt"});
             // The template named no printer, so the default was looked up.
             EXPECT_EQ(q.backend.calls[0].printer, "P");
             EXPECT_TRUE(q.logger.contains(LogLevel::info, R"(Printed "Receipt" on "P" (1 copies))"));
         }},
        {"missing default printer, retried until it comes back",
         [](Queue&) {
             // A caller that would wait ten minutes: only the failure itself can answer it within the test.
             Queue q({10min, 150ms, 40ms, 30min});
             q.backend.printers = {{"P", false, true}};
             EXPECT_EQ(q.submit("Receipt"), PrintOutcome::queued);
             // The log writes "default" for a job without a printer name.
             EXPECT_TRUE(q.logger.contains(LogLevel::warning, R"(Print job "Receipt" queued (printer "default"))"));
             ASSERT_EQ(q.service.queue().size(), 1);
             EXPECT_TRUE(q.service.queue()[0].waiting);
             // More than one retry shows that the timer is set again after each failure.
             ASSERT_TRUE(waitUntil([&] { return q.service.queue()[0].attempts >= 3; }));
             // The next attempt looks the printer up afresh, so the job needs no new submission.
             q.backend.printers = {{"P", true, true}};
             ASSERT_TRUE(waitUntil([&] { return q.service.queue().isEmpty(); }));
             EXPECT_TRUE(q.logger.contains(LogLevel::info, R"(Queued print job "Receipt" printed)"));
         }},
        {"stops once a failure comes after the window",
         [](Queue& q) {
             // With no printer listed each attempt fails at once, without reaching the back end.
             q.backend.printers = {};
             EXPECT_EQ(q.submit("Receipt", "Q"), PrintOutcome::queued);
             q.clock.advanceMs(30 * 60 * 1000);  // exactly 30 minutes is still inside
             ASSERT_TRUE(waitUntil([&] { return q.service.queue()[0].attempts == 2; }));
             EXPECT_TRUE(q.service.queue()[0].waiting);
             // One millisecond beyond the window. The job stops at its next failure, not at the
             // moment the window ends.
             q.clock.advanceMs(1);
             ASSERT_TRUE(waitUntil([&] { return !q.service.queue()[0].waiting; }));
             const int attempts = q.service.queue()[0].attempts;
             // Several times the retry delay of 40 ms, so a timer still running would show up as
             // another attempt.
             idle(150);
             EXPECT_EQ(q.service.queue()[0].attempts, attempts);
         }},
        {"hang past the limit stops the job and the next one prints",
         [](Queue& q) {
             // Only the first call hangs; the second finds the script used up and prints.
             q.backend.answers["P"] = {Answer::hang};
             const Pending first = start(q.service.submitPdf("a", q.roll(), "A"));
             const Pending second = start(q.service.submitPdf("b", q.roll(), "B"));
             // Neither job is released by hand: A has to run into the 150 ms limit before B gets
             // its turn.
             ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
             EXPECT_EQ(**first, PrintOutcome::queued);
             EXPECT_EQ(**second, PrintOutcome::printed);
             ASSERT_EQ(q.service.queue().size(), 1);
             EXPECT_FALSE(q.service.queue()[0].waiting);
             EXPECT_EQ(q.service.queue()[0].attempts, 1);
             EXPECT_TRUE(q.logger.contains(LogLevel::warning, R"(Printer "" does not answer: job "A" stopped)"));
             idle(150);  // a stopped job is not retried by the timer
             EXPECT_EQ(q.service.queue()[0].attempts, 1);

             // The user retries: a new period, tried at once; the late end of the first attempt is ignored.
             q.clock.advanceMs(5000);
             // The script is empty by now and the fake answers without suspending, so the job
             // prints inside this call and has left the queue when it returns.
             q.service.retryJob(q.service.queue()[0].id);
             EXPECT_TRUE(q.service.queue().isEmpty());
             // The last list is the empty one after printing; the one before it still shows the
             // job.
             const PrintJobInfo retried = q.published[q.published.size() - 2].value(0);
             EXPECT_TRUE(retried.waiting);
             // The retry counts its window from now, five seconds after the submission.
             EXPECT_EQ(retried.createdAt, q.clock.nowLocal());
             EXPECT_EQ(retried.attempts, 1);  // published before the new attempt started
             EXPECT_EQ(q.printedLabels(), QStringList({"B", "A"}));
         }},
        {"a failure ends the run; the next run starts with the failed job",
         [](Queue& q) {
             // The first refusal meets J1 on its own submission. Submitting J2 starts a run that
             // takes J1 first and is refused again, so J2 is not tried.
             q.backend.answers["Q"] = {Answer::refuse, Answer::refuse};
             start(q.service.submitPdf("1", q.roll("Q"), "J1"));
             start(q.service.submitPdf("2", q.roll("Q"), "J2"));
             ASSERT_EQ(q.service.queue().size(), 2);
             EXPECT_EQ(q.service.queue()[0].attempts, 2);
             EXPECT_EQ(q.service.queue()[1].attempts, 0);  // the run ended at the failing job
             start(q.service.submitPdf("3", q.roll("Q"), "J3"));
             ASSERT_TRUE(waitUntil([&] { return q.service.queue().isEmpty(); }));
             EXPECT_EQ(q.printedLabels(), QStringList({"J1", "J2", "J3"}));
             // Two refused attempts of J1, then one successful attempt for each of the three jobs.
             EXPECT_EQ(q.backend.attemptedCalls, 5);
         }},
        {"copies: a later attempt prints only the missing ones",
         [](Queue& q) {
             // The first copy prints and the second is refused, which ends the attempt.
             q.backend.answers["P"] = {Answer::print, Answer::refuse};
             EXPECT_EQ(q.submit("Invoice", "P", 3), PrintOutcome::queued);
             EXPECT_EQ(q.backend.calls.size(), 1);
             ASSERT_TRUE(waitUntil([&] { return q.service.queue().isEmpty(); }));
             EXPECT_EQ(q.backend.calls.size(), 3);
             // Two calls in the first attempt and two in the retry; starting over would have
             // needed five. The log still gives the full number of copies.
             EXPECT_EQ(q.backend.attemptedCalls, 4);
             EXPECT_TRUE(q.logger.contains(LogLevel::info, R"(Printed "Invoice" on "P" (3 copies))"));
         }},
        {"cancel",
         [](Queue& q) {
             q.backend.answers["P"] = {Answer::hang};
             const Pending outcome = start(q.service.submitPdf("x", q.roll(), "Slip"));
             ASSERT_EQ(q.service.queue().size(), 1);
             // An id that is not in the queue is ignored.
             q.service.cancelJob("no such job");
             EXPECT_EQ(q.service.queue().size(), 1);
             // The job leaves the queue at once although its call to the back end is still
             // hanging.
             q.service.cancelJob(q.service.queue()[0].id);
             EXPECT_TRUE(q.service.queue().isEmpty());
             ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }, 100));  // well before the attempt limit
             EXPECT_EQ(**outcome, PrintOutcome::queued);
             EXPECT_TRUE(q.logger.contains(LogLevel::warning, R"(Print job "Slip" cancelled by the user)"));
         }},
        {"caller's wait ends while the printer is slow; the job still prints",
         [](Queue& q) {
             // Here the caller's 50 ms run out long before the 2000 ms limit of the attempt, so
             // the attempt stays alive when submit() returns.
             Queue slow({50ms, 2000ms, 40ms, 30min});
             slow.backend.answers["P"] = {Answer::hang};
             EXPECT_EQ(slow.submit("Report"), PrintOutcome::queued);
             EXPECT_EQ(slow.service.queue().size(), 1);
             // The same attempt goes on to print; giving the caller an answer did not end it.
             slow.backend.releaseHung.settle();
             ASSERT_TRUE(waitUntil([&] { return slow.service.queue().isEmpty(); }));
         }},
        {"ids differ within the same microsecond",
         [](Queue& q) {
             // Without a printer both jobs fail and stay in the queue, where their ids can be
             // compared.
             q.backend.printers = {};
             start(q.service.submitPdf("a", q.roll(), "A"));
             start(q.service.submitPdf("b", q.roll(), "B"));
             ASSERT_EQ(q.service.queue().size(), 2);
             // The manual clock stands still, so both ids share one stamp in microseconds and only
             // the running number after it tells them apart.
             const QString stamp = QString::number(q.clock.nowUtc().toMSecsSinceEpoch() * 1000);
             EXPECT_EQ(q.service.queue()[0].id, stamp + "-0");
             EXPECT_EQ(q.service.queue()[1].id, stamp + "-1");
         }},
        {"close ends every caller's wait inside the call; nothing prints or logs after it",
         [](Queue& q) {
             q.backend.answers["P"] = {Answer::hang};
             const Pending waiting = start(q.service.submitPdf("w", q.roll(), "Waiting"));
             const Pending behind = start(q.service.submitPdf("b", q.roll(), "Behind"));
             // Only "Waiting" has reached the back end; "Behind" has the same printer key and
             // waits for its turn.
             ASSERT_TRUE(waitUntil([&] { return q.backend.attemptedCalls == 1; }));
             EXPECT_FALSE(waiting->has_value());
             q.service.close();
             // No event loop ran: an application ending, or a fixture going, runs none after this.
             ASSERT_TRUE(waiting->has_value() && behind->has_value());
             EXPECT_EQ(**waiting, PrintOutcome::queued);
             EXPECT_EQ(**behind, PrintOutcome::queued);
             // Kept to show that a second close() adds no warning.
             const QStringList dropped = q.logger.texts(LogLevel::warning);
             EXPECT_TRUE(dropped.contains(R"(Print job "Waiting" not printed: the print queue closed)"));
             EXPECT_TRUE(dropped.contains(R"(Print job "Behind" not printed: the print queue closed)"));

             q.service.close();
             EXPECT_EQ(q.logger.texts(LogLevel::warning), dropped) << "once only";
             // A submission after close() is answered straight away and logged, but not printed.
             EXPECT_EQ(q.submit("Late"), PrintOutcome::queued);
             EXPECT_TRUE(
                 q.logger.contains(LogLevel::warning, R"(Print job "Late" not printed: the print queue closed)"));
             q.service.retryAll();
             // Counted after the last message expected, so anything the released attempt logged
             // later would change the sum.
             const qsizetype logged = q.logger.texts(LogLevel::info).size() + q.logger.texts(LogLevel::warning).size();
             q.backend.releaseHung.settle();  // the hung attempt ends, unwatched
             idle(300);                       // past the retry delay and the attempt limit
             EXPECT_EQ(q.backend.attemptedCalls, 1);
             EXPECT_EQ(q.logger.texts(LogLevel::info).size() + q.logger.texts(LogLevel::warning).size(), logged);
         }},
        {"one pump per key: the default printer and its own name run apart",
         [](Queue& q) {
             // The fake keys its answers by the resolved name, so this one hang is used up by the
             // first job, and the second prints on the same printer.
             q.backend.answers["P"] = {Answer::hang};
             const Pending byDefault = start(q.service.submitPdf("d", q.roll(), "Default"));
             // A job without a printer name and one that names "P" are queued under different
             // keys, even though both end at "P". A hang in one therefore does not hold up the
             // other.
             EXPECT_EQ(q.submit("Named", "P"), PrintOutcome::printed);
             EXPECT_FALSE(byDefault->has_value());
         }},
    };
    for (const Case& c : cases) {
        // Declared before the fixture and so destroyed after it: a failure in ~Queue is still
        // reported under the name of its case.
        SCOPED_TRACE(c.name);
        Queue q;
        c.run(q);
    }
}

TEST(PrinterService, EscPosDocuments) {
    Queue q;
    // Just as wide as the printer's 576 dots and one row high, so the expected job is a single row
    // of 72 bytes.
    q.backend.raster.width = 576;
    q.backend.raster.height = 1;
    q.backend.raster.rgba = QByteArray(576 * 4, '\0');
    // The zero fill is black but fully transparent, which would print nothing; every fourth byte
    // is an alpha value.
    for (int i = 3; i < q.backend.raster.rgba.size(); i += 4) {
        q.backend.raster.rgba[i] = char(255);  // one opaque black row
    }
    PrintTemplate roll = PrintTemplate::defaults(PrintTemplate::thermal);
    roll.copies = 2;
    EXPECT_EQ(test::runTask(q.service.submitPdf("%PDF", roll, "Receipt")), PrintOutcome::printed);
    ASSERT_EQ(q.backend.calls.size(), 2);
    EXPECT_TRUE(q.backend.calls[0].raw);
    // Opening commands 2 + 3, band header 8, one row of 72, closing commands 2 + 3 + 4: 94 bytes.
    EXPECT_EQ(q.backend.calls[0].bytes.size(), 2 + 3 + 8 + 72 + 2 + 3 + 4);
    // Each copy is a call of its own with the same bytes.
    EXPECT_EQ(q.backend.calls[1].bytes, q.backend.calls[0].bytes);

    // The same roll in driver mode goes out as a PDF through printPdf.
    roll.printMode = PrintTemplate::modeDriver;
    test::runTask(q.service.submitPdf("%PDF", roll, "Receipt"));
    EXPECT_FALSE(q.backend.calls.last().raw);

    // A document that cannot be converted is an error for the caller, unlike a printer that fails:
    // it is thrown, marked as not retryable, and no job stays behind.
    q.backend.rasterFails = true;
    roll.printMode = PrintTemplate::modeEscPos;
    try {
        test::runTask(q.service.submitPdf("%PDF", roll, "Receipt"));
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), ErrorCode::printFailed);
        EXPECT_TRUE(e.details().contains("empty document")) << e.details().toStdString();
        EXPECT_FALSE(e.retryable());
    }
    EXPECT_TRUE(q.logger.contains(LogLevel::error, R"(ESC/POS conversion of "Receipt" failed)"));
    EXPECT_TRUE(q.service.queue().isEmpty());
}

TEST(PrinterService, PrinterResolutionAndLabels) {
    Queue q;
    // "P" is listed twice, the second time as unavailable; that entry must not hide the usable
    // one.
    q.backend.printers = {{"Label", false, false}, {"P", true, true}, {"P", false, false}};
    // Returns an empty string when the name was resolved, otherwise the error's code and details
    // in one text.
    const auto code = [&](const QString& name) {
        try {
            test::runTask(q.service.resolvePrinterName(name));
            return QString();
        } catch (const AppException& e) {
            return e.code() + " " + e.details();
        }
    };
    EXPECT_EQ(test::runTask(q.service.resolvePrinterName("")), "P");
    EXPECT_EQ(test::runTask(q.service.resolvePrinterName("P")), "P");
    EXPECT_EQ(code("Label"), "PRINTER_UNAVAILABLE Label");
    // Printer names are compared with case.
    EXPECT_EQ(code("p"), "PRINTER_UNAVAILABLE p");
    // A default printer that is not available counts as no default at all.
    q.backend.printers = {{"P", true, false}};
    EXPECT_EQ(code(""), "PRINTER_UNAVAILABLE no default printer");
    q.backend.listFails = true;
    // A failing print system gives an empty list and a log entry here, not an exception.
    EXPECT_TRUE(test::runTask(q.service.printers()).isEmpty());
    EXPECT_TRUE(q.logger.contains(LogLevel::error, "Cannot list printers"));
    q.backend.listFails = false;

    q.backend.printers = {{"Label", false, true}};
    const PageFormat format = PrinterService::formatOf(PrintTemplate::defaults(PrintTemplate::thermal));
    // Submitted without a label, so the job takes the fallback name checked below.
    EXPECT_EQ(test::runTask(q.service.submitPdfOn("Label", "%PDF", format)), PrintOutcome::printed);
    EXPECT_EQ(q.backend.calls.last().jobName, "Corvel POS labels");
    EXPECT_TRUE(q.logger.contains(LogLevel::info, R"(Printed "Corvel POS labels" on "Label")"));

    // One answer for each of the two calls below: printPdfOn reports a failure to its caller by
    // throwing, where submitPdf would queue the job.
    q.backend.answers["Label"] = {Answer::raise, Answer::refuse};
    try {
        test::runTask(q.service.printPdfOn("Label", "%PDF", format));
        FAIL();
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), ErrorCode::printFailed);
        // An exception from the back end passes its text on as the details.
        EXPECT_EQ(e.details(), "device error");
    }
    EXPECT_TRUE(
        q.logger.contains(LogLevel::error, R"(Print job "Corvel POS labels" on "Label" failed | device error)"));
    try {
        test::runTask(q.service.printPdfOn("Label", "%PDF", format));
        FAIL();
    } catch (const AppException& e) {
        // A plain refusal has no text of its own, so the details name the printer.
        EXPECT_EQ(e.details(), "Label");
    }
}

TEST(PrinterService, PageFormats) {
    PrintTemplate a5 = PrintTemplate::defaults(PrintTemplate::a5);
    const PageFormat page = PrinterService::formatOf(a5);
    // Millimetres times 72 / 25.4: 148 mm gives 419.53 points and 210 mm gives 595.28.
    EXPECT_NEAR(page.widthPoints, 419.53, 0.005);
    EXPECT_NEAR(page.heightPoints, 595.28, 0.005);
    EXPECT_NEAR(PrinterService::formatOf(PrintTemplate::defaults(PrintTemplate::a4)).heightPoints, 841.89, 0.005);
    const PageFormat roll = PrinterService::formatOf(PrintTemplate::defaults(PrintTemplate::thermal));
    // A roll has a width but no fixed page height; 80 mm of paper give 226.77 points.
    EXPECT_TRUE(roll.endless());
    EXPECT_NEAR(roll.widthPoints, 226.77, 0.005);
    EXPECT_EQ(toString(PrintOutcome::queued), "PrintOutcome.queued");
}
