// The ESC/POS job of an 80 mm receipt page (576 dots, about 1,200 rows) from a rendered PDF page: the
// threshold, the trailing-row cut and the job bytes, apart from the render, which is measured on its own.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "printing/esc_pos.h"
#include "printing/pdf_page_renderer.h"

using namespace corvel;

namespace {

constexpr int kDots = 576;
constexpr double kWidthMm = 80;
constexpr double kHeightMm = 166;  // about 1,200 rows at the printer's resolution
const double kDotsPerInch = kDots / (kWidthMm / 25.4);

QByteArray receiptPdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(kWidthMm, kHeightMm), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPointSizeF(8);
    painter.setFont(font);
    const double lineHeight = 11;
    int line = 0;
    for (double y = 20; y < writer.height() - 6; y += lineHeight, ++line) {
        painter.drawText(QPointF(8, y), QStringLiteral("%1 x Article de caisse n° %2").arg(line % 7 + 1).arg(line));
        painter.drawText(QPointF(170, y), QStringLiteral("%1,50").arg(line * 3));
    }
    painter.fillRect(QRectF(8, writer.height() - 4, 210, 2), Qt::black);
    painter.end();
    return bytes;
}

const QByteArray& pdf() {
    static const QByteArray bytes = receiptPdf();
    return bytes;
}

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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
