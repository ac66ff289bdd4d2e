#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "document_test_support.h"
#include "printing/esc_pos.h"
#include "printing/pdf_page_renderer.h"

namespace corvel {
namespace {

// What a 576-dot receipt printer prints of a roll document: the first page rendered at the printer's resolution
// and thresholded as the ESC/POS job does it. The codes must still scan from those dots.
TEST(ThermalRaster, ReceiptCodesScanFromThePrinterDots) {
    PrintTemplate tpl = PrintTemplate::defaults("thermal");
    tpl.showQrCode = true;
    auto b = test::documentBuilder("ar");
    const ReceiptData sample = DocumentService::sample(DocumentSamples::bootstrap());
    const QByteArray pdf = b.buildNow(sample, tpl, test::sampleCompany(), {});

    const double dpi = tpl.printerDots / (tpl.paperWidthMm / 25.4);
    const PageRaster raster = PdfPageRenderer::firstPage(pdf, dpi);
    const EscPos::Monochrome dots =
        EscPos::monochrome(raster.rgba, raster.width, raster.height, tpl.printerDots, tpl.printDarkness);
    ASSERT_EQ(dots.widthBytes * 8, 576);
    QImage printed(dots.widthBytes * 8, dots.rows, QImage::Format_Mono);
    printed.setColor(0, qRgb(255, 255, 255));
    printed.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < dots.rows; ++y) {
        memcpy(printed.scanLine(y), dots.image.constData() + static_cast<qsizetype>(y) * dots.widthBytes,
               dots.widthBytes);
    }
    QTemporaryDir dir;
    const QString png = dir.filePath("printed.png");
    ASSERT_TRUE(printed.save(png));
    if (qEnvironmentVariableIsSet("CORVEL_SHOTS")) {
        printed.save(QDir(qEnvironmentVariable("CORVEL_SHOTS")).filePath("thermal_receipt_ar.png"));
    }
    QProcess zbar;
    zbar.start("zbarimg", {"-q", png});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    QStringList codes = QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    codes.sort();
    EXPECT_EQ(codes, (QStringList{"CODE-128:00001-001-0001", "QR-Code:" + sample.uuid}));
}

}  // namespace
}  // namespace corvel
