// The ESC/POS job of an 80 mm receipt page (576 dots, about 1,200 rows) from a rendered PDF page: the
// threshold, the trailing-row cut and the job bytes, apart from the render, which is measured on its own. Then the
// whole way from a real receipt's PDF (40 and 200 lines, as the document service lays it out) to the job bytes.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "document_samples.h"
#include "l10n/s.h"
#include "printing/document_service.h"
#include "printing/documents/pdf_document_builder.h"
#include "printing/esc_pos.h"
#include "printing/pdf_page_renderer.h"

using namespace corvel;

namespace {

// Times the steps that turn a receipt PDF into bytes for the printer. A synthetic page is drawn
// once and rendered once, and both results are kept, so the threshold and job can be timed from
// ready pixels and the render from ready PDF bytes. The last benchmark takes its PDF from the
// document builder instead and times render, threshold and job together, with the layout done
// before the loop.
constexpr int kDots = 576;
constexpr double kWidthMm = 80;
constexpr double kHeightMm = 166;  // about 1,200 rows at the printer's resolution
// 80 mm is 3.15 inches, so 576 dots make about 182.9 dots per inch; the 166 mm height then gives
// about 1,195 rows.
const double kDotsPerInch = kDots / (kWidthMm / 25.4);

QByteArray receiptPdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the page is about 227 units wide and
    // 470 high, and the positions below are in points.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(kWidthMm, kHeightMm), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPointSizeF(8);
    painter.setFont(font);
    const double lineHeight = 11;
    int line = 0;
    // From 20 in steps of 11 up to 6 units above the bottom, which makes 41 lines of text.
    for (double y = 20; y < writer.height() - 6; y += lineHeight, ++line) {
        painter.drawText(QPointF(8, y), QStringLiteral("%1 x Article de caisse n° %2").arg(line % 7 + 1).arg(line));
        painter.drawText(QPointF(170, y), QStringLiteral("%1,50").arg(line * 3));
    }
    // A bar close to the bottom edge puts ink there, so the cut of blank trailing rows leaves
    // nearly the full height to convert.
    painter.fillRect(QRectF(8, writer.height() - 4, 210, 2), Qt::black);
    // Ending the painter completes the PDF in bytes, so it has to come before the return.
    painter.end();
    return bytes;
}

// Built at the first call, not as a global, because drawing text needs the application that main
// creates first.
const QByteArray& pdf() {
    static const QByteArray bytes = receiptPdf();
    return bytes;
}

// Kept after the first call, which BM_RasterAndJob makes before its loop so that the render stays
// out of its time.
const PageRaster& raster() {
    static const PageRaster page = PdfPageRenderer::firstPage(pdf(), kDotsPerInch);
    return page;
}

void BM_RasterAndJob(benchmark::State& state) {
    const PageRaster& page = raster();
    for (auto _ : state) {
        const EscPos::Monochrome image = EscPos::monochrome(page.rgba, page.width, page.height, kDots, 165);
        QByteArray job = EscPos::job(image.image, image.widthBytes, image.rows, true);
        benchmark::DoNotOptimize(job.data());
    }
    // Repeated once outside the timing, since the counters need an image and a job that are local
    // to each iteration.
    const EscPos::Monochrome image = EscPos::monochrome(page.rgba, page.width, page.height, kDots, 165);
    state.counters["width"] = page.width;
    state.counters["rows"] = image.rows;
    state.counters["job_bytes"] = double(EscPos::job(image.image, image.widthBytes, image.rows, true).size());
}
BENCHMARK(BM_RasterAndJob)->Unit(benchmark::kMillisecond);

void BM_RenderPage(benchmark::State& state) {
    for (auto _ : state) {
        PageRaster page = PdfPageRenderer::firstPage(pdf(), kDotsPerInch);
        benchmark::DoNotOptimize(page.rgba.data());
    }
}
BENCHMARK(BM_RenderPage)->Unit(benchmark::kMillisecond);

void BM_RealReceiptToJob(benchmark::State& state) {
    const ReceiptData receipt = DocumentSamples::sale(int(state.range(0)), false);
    const DocumentCompany company = DocumentService::company(DocumentSamples::bootstrap());
    const PrintTemplate tpl = PrintTemplate::defaults(PrintTemplate::thermal);
    PdfDocumentBuilder builder(true, DocumentService::loadFonts(), S("fr").translator(), "fr");
    const QByteArray receiptPdf = builder.buildNow(receipt, tpl, company, {});
    // The same formula as kDotsPerInch with the template's own width and dots, so the rendered
    // page comes out about printerDots wide.
    const double dotsPerInch = tpl.printerDots / (tpl.paperWidthMm / 25.4);
    int rows = 0;
    for (auto _ : state) {
        const PageRaster page = PdfPageRenderer::firstPage(receiptPdf, dotsPerInch);
        const EscPos::Monochrome image =
            EscPos::monochrome(page.rgba, page.width, page.height, tpl.printerDots, tpl.printDarkness);
        QByteArray job = EscPos::job(image.image, image.widthBytes, image.rows, tpl.autoCut);
        benchmark::DoNotOptimize(job.data());
        rows = image.rows;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_RealReceiptToJob)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the application is created, which picks its platform plugin then. It
    // replaces a value already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
