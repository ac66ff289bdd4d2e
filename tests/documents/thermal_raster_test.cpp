#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "core/clock.h"
#include "document_test_support.h"
#include "pdf_probe.h"
#include "printing/documents/document_parts.h"
#include "printing/documents/label_pdf_builder.h"
#include "printing/esc_pos.h"
#include "printing/pdf_page_renderer.h"
#include "printing/printer_service.h"
#include "support/barcode_reader.h"
#include "support/capture_logger.h"
#include "support/run_task.h"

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

// A 58 mm receipt (a 384-dot head) of a reference one character longer than most (a session above 99999, or
// more than 9999 orders): its Code 128 keeps two dots a module, its quiet zones reaching onto the blank paper
// beside the head, and scans from the dots after a blur of one dot.
TEST(ThermalRaster, ALongReferenceOnA58mmRollScansAfterABlur) {
    PrintTemplate tpl = PrintTemplate::defaults("thermal");
    tpl.chooseRollWidth(58);
    auto b = test::documentBuilder("fr");
    ReceiptData sample = DocumentService::sample(DocumentSamples::bootstrap());
    for (const QString reference : {"Order 00042-001-0107", "Order 00042-001-10107", "Order 100042-001-0107"}) {
        sample.reference = reference;
        const QByteArray pdf = b.buildNow(sample, tpl, test::sampleCompany(), {});
        const PageRaster raster = PdfPageRenderer::firstPage(pdf, tpl.rasterDotsPerInch());
        const EscPos::Monochrome dots =
            EscPos::monochrome(raster.rgba, raster.width, raster.height, tpl.printerDots, tpl.printDarkness);
        ASSERT_EQ(dots.widthBytes * 8, 384);
        QImage printed(dots.widthBytes * 8, dots.rows, QImage::Format_Mono);
        printed.setColor(0, qRgb(255, 255, 255));
        printed.setColor(1, qRgb(0, 0, 0));
        for (int y = 0; y < dots.rows; ++y) {
            memcpy(printed.scanLine(y), dots.image.constData() + static_cast<qsizetype>(y) * dots.widthBytes,
                   dots.widthBytes);
        }
        // The blank paper beside the head, 5 mm a side.
        QImage paper(printed.width() + 80, printed.height(), QImage::Format_Grayscale8);
        paper.fill(Qt::white);
        QPainter(&paper).drawImage(40, 0, printed.convertToFormat(QImage::Format_Grayscale8));
        const QString code = reference.section(' ', 1);
        EXPECT_EQ(
            test::BarcodeReader::read({test::BarcodeReader::blurred(paper)}, test::BarcodeReader::blurScale).front(),
            QStringList{"CODE-128:" + code})
            << code.toStdString();
    }
}

// The sample documents show codes that print: the table receipt on a 58 mm roll read from the dots its printer
// prints, and the sample labels of a Code 128 of letters and digits and of a QR code from a label printer's
// dots, each after a blur of one dot.
TEST(ThermalRaster, SampleDocumentsShowCodesThatPrint) {
    for (const QString lang : {"fr", "ar"}) {
        // What a 58 mm printer prints: its head's 384 dots across the roll.
        constexpr int headDots = 384;
        const PrintTemplate tpl = DocumentSamples::tableTemplate(58);
        const ReceiptData sale = DocumentSamples::wideAmountsSale();
        const QByteArray pdf = test::documentBuilder(lang).buildNow(sale, tpl, test::sampleCompany(), {});
        const PageRaster raster = PdfPageRenderer::firstPage(pdf, headDots / (58 / 25.4));
        const EscPos::Monochrome dots =
            EscPos::monochrome(raster.rgba, raster.width, raster.height, headDots, tpl.printDarkness);
        QImage printed(dots.widthBytes * 8, dots.rows, QImage::Format_Grayscale8);
        for (int y = 0; y < dots.rows; ++y) {
            const auto* row =
                reinterpret_cast<const uchar*>(dots.image.constData()) + static_cast<qsizetype>(y) * dots.widthBytes;
            for (int x = 0; x < printed.width(); ++x) {
                printed.scanLine(y)[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
            }
        }
        // The blank paper beside the head, 5 mm a side.
        QImage paper(printed.width() + 80, printed.height(), QImage::Format_Grayscale8);
        paper.fill(Qt::white);
        QPainter(&paper).drawImage(40, 0, printed);
        const QStringList read =
            test::BarcodeReader::read({test::BarcodeReader::blurred(paper)}, test::BarcodeReader::blurScale).front();
        EXPECT_EQ(read, (QStringList{"CODE-128:" + DocumentParts::barcodeText(sale.reference), "QR-Code:" + sale.uuid}))
            << lang.toStdString() << " 58 mm table receipt";

        LabelPdfBuilder labels(DocumentService::loadFonts(), DocumentSamples::bootstrap().currency(), lang,
                               "Atlas Market");
        LabelItem product = DocumentSamples::labelItems(2)[lang == "ar" ? 1 : 0];
        for (const QString type : {"qr", "code128"}) {
            if (type == "code128") {
                product.barcode = "SKU-0042-XL";
            }
            const LabelSettings s = DocumentSamples::printedLabel(labels, product, type);
            const QDateTime now(QDate(2026, 12, 14), QTime(9, 30));
            const std::vector<QImage> pages =
                test::PdfProbe(labels.buildNow({product}, s, now))
                    .renderAll(int(LabelSettings::rollDotsPerInch), test::PdfProbe::Anchor::topLeft);
            ASSERT_EQ(pages.size(), 1u);
            const QString symbology = type == "qr" ? "QR-Code:" : "CODE-128:";
            EXPECT_EQ(test::BarcodeReader::read({test::BarcodeReader::blurred(test::BarcodeReader::dots(pages[0]))},
                                                test::BarcodeReader::blurScale)
                          .front(),
                      QStringList{symbology + product.barcode})
                << lang.toStdString() << " " << type.toStdString() << " label " << s.width << "x" << s.height;
        }
    }
}

// Renders as the workstation does; prints nothing.
class RenderingBackend final : public PrinterBackend {
public:
    QCoro::Task<QList<PrinterInfo>> listPrinters() override { co_return QList<PrinterInfo>(); }
    QCoro::Task<bool> printPdf(QString, QByteArray, PageFormat, QString) override { co_return false; }
    QCoro::Task<PageRaster> rasterize(QByteArray pdf, double dotsPerInch) override {
        co_return PdfPageRenderer::firstPage(pdf, dotsPerInch);
    }
    QCoro::Task<bool> printRaw(QString, QByteArray, QString) override { co_return false; }
};

// The bytes a row of every raster image in an ESC/POS job ("GS v 0": m, then the row width in bytes).
QList<int> rowBytes(const QByteArray& job) {
    QList<int> widths;
    const QByteArray command("\x1D\x76\x30", 3);
    for (qsizetype at = job.indexOf(command); at >= 0 && at + 5 < job.size(); at = job.indexOf(command, at + 1)) {
        widths << (quint8(job[at + 4]) | quint8(job[at + 5]) << 8);
    }
    return widths;
}

// Choosing a roll width in the printing tab brings the raster of a head of that width, unless the dots were
// chosen in the template editor: a 58 mm head has 384 dots, 48 bytes a row.
TEST(ThermalRaster, RollWidthChoosesTheRasterItPrints) {
    struct Case {
        double rollMm;
        std::optional<int> editorDots;
        int bytesPerRow;
    };
    const Case cases[] = {{58, std::nullopt, 48}, {80, std::nullopt, 72}, {58, 512, 64}, {80, 384, 48}};
    RenderingBackend backend;
    test::CaptureLogger logger;
    ManualClock clock;
    PrinterService printers(backend, logger, clock);
    auto b = test::documentBuilder("fr");
    const ReceiptData sample = DocumentService::sample(DocumentSamples::bootstrap());
    for (const Case& c : cases) {
        PrintTemplate tpl = PrintTemplate::fromJson(PrintTemplate::defaults("thermal").toJson());
        if (c.editorDots) {
            tpl.printerDots = *c.editorDots;
            tpl.printerDotsChosen = true;
        }
        tpl.chooseRollWidth(c.rollMm);
        // What is stored is what prints.
        tpl = PrintTemplate::fromJson(Json::parse(tpl.toJson().dump()));
        const QByteArray job =
            test::runTask(printers.escPosJob(b.buildNow(sample, tpl, test::sampleCompany(), {}), tpl));
        const QList<int> rows = rowBytes(job);
        ASSERT_FALSE(rows.isEmpty()) << c.rollMm;
        for (int width : rows) {
            EXPECT_EQ(width, c.bytesPerRow) << c.rollMm << " mm";
        }
    }
}

}  // namespace
}  // namespace corvel
