/*
 * Runs the CUPS printer backend, alone and behind PrinterService, against a real scheduler that
 * each fixture test starts for itself. A job goes from the backend over the scheduler's socket to
 * a queue whose device is a plain file, and the test compares that file with the bytes it sent.
 * Other cases rasterize a PDF without printing, hold a job back on a disabled queue, and use a
 * socket where no scheduler listens.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/app_exception.h"
#include "core/clock.h"
#include "platform/printing/cups_printer_backend.h"
#include "printing/esc_pos.h"
#include "printing/printer_service.h"
#include "private_cups.h"
#include "support/capture_logger.h"
#include "support/run_task.h"
#include "test_pdf.h"

using namespace corvel;
using namespace std::chrono_literals;
using test::PrivateCups;

namespace {

// The scheduler is declared before the backend because the backend is built from its socket path;
// it also outlives the backend, since members are destroyed in reverse order.
class CupsBackend : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cups.started()) << cups.error().toStdString(); }

    QByteArray receiptPdf() const {
        // Sizes are in points: 226.77 / 72 x 25.4 is 80 mm, the width of a receipt roll.
        return test::makeTestPdf({{226.77, 300, {QRectF(10, 10, 100, 20), QRectF(0, 200, 226.77, 1)}}});
    }

    PrivateCups cups;
    CupsPrinterBackend backend{cups.server()};
};

}  // namespace

TEST_F(CupsBackend, ListsBothQueuesWithDefaultAndAvailability) {
    QList<PrinterInfo> printers = test::runTask(backend.listPrinters());
    std::sort(printers.begin(), printers.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // The listing is sorted first, so the test does not depend on the order the scheduler reports.
    // The PDF queue is the default because PrivateCups makes it so with lpadmin -d.
    EXPECT_EQ(printers, QList<PrinterInfo>({{"corvel-pdf", true, true}, {"corvel-raw", false, true}}));

    ASSERT_TRUE(cups.setEnabled(PrivateCups::rawQueue, false));
    for (const PrinterInfo& p : test::runTask(backend.listPrinters())) {
        EXPECT_EQ(p.isAvailable, p.name != PrivateCups::rawQueue) << p.name.toStdString();
    }
}

TEST_F(CupsBackend, RawBytesArriveUnchanged) {
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i) {
        bytes.append(char(i % 256));  // every byte value, NUL and ESC included
    }
    EXPECT_TRUE(test::runTask(backend.printRaw(PrivateCups::rawQueue, bytes, "Receipt 0001")));
    EXPECT_EQ(cups.waitForOutput(PrivateCups::rawQueue), bytes);

    // For raw bytes an unknown queue gives false, while printPdf throws printerUnavailable for
    // one.
    EXPECT_FALSE(test::runTask(backend.printRaw("no-such-printer", bytes, "Receipt 0001")));
}

TEST_F(CupsBackend, PdfJobArrivesAsPdf) {
    const QByteArray pdf = receiptPdf();
    const PageFormat a5{419.53, 595.28};
    EXPECT_TRUE(test::runTask(backend.printPdf(PrivateCups::pdfQueue, pdf, a5, "Invoice")));
    const QByteArray out = cups.waitForOutput(PrivateCups::pdfQueue);
    EXPECT_TRUE(out.startsWith("%PDF-"));
    EXPECT_EQ(out, pdf);

    // Names are exact: one the system does not have is refused, even after a new listing.
    try {
        test::runTask(backend.printPdf("CORVEL-PDF", pdf, a5, "Invoice"));
        FAIL() << "a name in other letters was printed to";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), ErrorCode::printerUnavailable);
        EXPECT_TRUE(e.details().isEmpty());
    }
}

// A queue added while the till runs (a printer plugged in, or added in the system's settings) is in the next read of
// the printers and takes jobs at once, without a restart: through the print queue, and straight to the backend
// whose last listing does not have it.
TEST_F(CupsBackend, AQueueAddedAfterTheFirstListingIsListedAndPrintable) {
    ManualClock clock;
    test::CaptureLogger logger;
    PrinterService service(backend, logger, clock);
    const auto names = [&service] {
        QStringList out;
        for (const PrinterInfo& p : test::runTask(service.printers())) {
            out << p.name;
        }
        out.sort();
        return out;
    };
    // This first listing comes before the new queue exists, so a list kept from here on would fail
    // the next check.
    ASSERT_EQ(names(), (QStringList{"corvel-pdf", "corvel-raw"}));

    ASSERT_TRUE(cups.addQueue("corvel-late"));
    EXPECT_EQ(names(), (QStringList{"corvel-late", "corvel-pdf", "corvel-raw"}));
    const QByteArray pdf = receiptPdf();
    test::runTask(service.printPdfOn("corvel-late", pdf, PageFormat{226.77}));
    EXPECT_EQ(cups.takeOutput("corvel-late"), pdf);

    // No listing is asked for after this queue is added, so the backend has to find it while
    // printing.
    ASSERT_TRUE(cups.addQueue("corvel-later"));
    EXPECT_TRUE(test::runTask(backend.printPdf("corvel-later", pdf, PageFormat{226.77}, "Receipt")));
    EXPECT_EQ(cups.takeOutput("corvel-later"), pdf);
}

TEST_F(CupsBackend, RasterOfTheFirstPageOnWhite) {
    const QByteArray pdf = test::makeTestPdf({{72, 36, {QRectF(0, 0, 36, 18)}}, {72, 72, {QRectF(0, 0, 72, 72)}}});
    const PageRaster raster = test::runTask(backend.rasterize(pdf, 144));
    // At 144 dots an inch a point is two pixels, so the first page of 72 x 36 points gives 144 x
    // 72. The second page would have given 144 x 144.
    ASSERT_EQ(raster.width, 144);
    ASSERT_EQ(raster.height, 72);
    ASSERT_EQ(raster.rgba.size(), 144 * 72 * 4);
    const auto pixel = [&](int x, int y) { return raster.rgba.mid((y * raster.width + x) * 4, 4).toHex(); };
    // The black rectangle of 36 x 18 points covers pixels 0 to 71 across and 0 to 35 down: (10,
    // 10) lies in it, (100, 10) to its right and (10, 60) below it.
    EXPECT_EQ(pixel(10, 10), "000000ff");
    EXPECT_EQ(pixel(100, 10), "ffffffff");  // the transparent background became white
    EXPECT_EQ(pixel(10, 60), "ffffffff");

    try {
        test::runTask(backend.rasterize("not a pdf", 144));
        FAIL();
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), ErrorCode::printFailed);
    }
}

TEST_F(CupsBackend, DisabledQueueKeepsTheJobUntilEnabled) {
    ManualClock clock;
    test::CaptureLogger logger;
    PrinterService service(backend, logger, clock, PrintQueueTimings{2000ms, 10'000ms, 50ms, 30min});
    ASSERT_TRUE(cups.setEnabled(PrivateCups::rawQueue, false));

    PrintTemplate roll = PrintTemplate::defaults(PrintTemplate::thermal);
    roll.printerName = PrivateCups::rawQueue;
    const QByteArray pdf = receiptPdf();
    EXPECT_EQ(test::runTask(service.submitPdf(pdf, roll, "Receipt 0001")), PrintOutcome::queued);
    ASSERT_EQ(service.queue().size(), 1);
    EXPECT_TRUE(service.queue()[0].waiting);
    EXPECT_FALSE(QFile::exists(cups.outputOf(PrivateCups::rawQueue)));

    ASSERT_TRUE(cups.setEnabled(PrivateCups::rawQueue, true));
    // Waiting here also processes this process's events, which lets the service's own timers and
    // tasks send the held job.
    const QByteArray out = cups.waitForOutput(PrivateCups::rawQueue);
    EXPECT_TRUE(service.queue().isEmpty());
    EXPECT_EQ(out, test::runTask(service.escPosJob(pdf, roll)));
    // The comparison above uses the service's own encoder on both sides, so the first and last
    // bytes are also checked against fixed values.
    EXPECT_TRUE(out.startsWith(QByteArray::fromHex("1B401B33001D7630004800")));
    EXPECT_TRUE(out.endsWith(QByteArray::fromHex("1B321B64041D564200")));
}

TEST(CupsWithoutServer, NoPrinters) {
    // With nothing listening on the socket, the listing is empty and a raw job is refused with
    // false; neither call throws.
    CupsPrinterBackend backend(QStringLiteral(CORVEL_BINARY_DIR "/no-cupsd-here.sock"));
    EXPECT_TRUE(test::runTask(backend.listPrinters()).isEmpty());
    EXPECT_FALSE(test::runTask(backend.printRaw("corvel-raw", "x", "Receipt")));
}
