// Writes the workstation's documents, filled with sample data, as PDF files into a folder, so that anyone can
// look at them: render_documents [--lang fr|en|ar] [--no-taxes] [--out <folder>]. A roll receipt also comes as
// the dots 58 mm and 80 mm printers print from its ESC/POS job, and two labels, each on the smallest size where its
// code prints, as the dots a 203 dpi label printer prints (one dot a pixel, black and white).

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app_exception.h"
#include "document_samples.h"
#include "l10n/s.h"
#include "printing/document_service.h"
#include "printing/documents/label_pdf_builder.h"
#include "printing/documents/pdf_document_builder.h"
#include "printing/esc_pos.h"
#include "printing/pdf_page_renderer.h"
#include "printing/print_template.h"

using namespace corvel;

namespace {

// Renders sample receipts, invoices, card slips, session reports and labels to files in one folder
// and prints the path of each file written. main reads the options, builds the company, fonts and
// translator once, then passes sample data through a document builder and hands the bytes to save.
// For the printed views, the PDF is turned into one-bit dots first, by printedDots for receipts
// and by labelDots for labels, and saved as an image. A failure is thrown as an exception, which
// main reports on stderr before it returns 1, so files written up to then stay in the folder.
void save(const QDir& dir, const QString& name, const QByteArray& pdf) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    }
    std::printf("%s\n", qPrintable(file.fileName()));
}

// The image format follows from the suffix of the path, so a caller has to pass a name ending in a
// type Qt can write, such as .png.
void saveImage(const QImage& image, const QString& path) {
    if (!image.save(path)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    std::printf("%s\n", qPrintable(path));
}

// The dots an ESC/POS printer with this template prints for a roll document, as a black and white image.
QImage printedDots(const QByteArray& pdf, const PrintTemplate& tpl) {
    // Only the first page is rasterised, at the resolution the template gives. EscPos::monochrome
    // then gets the template's dot width and darkness, so pdf has to be built with the same
    // template for the widths to agree.
    const PageRaster raster = PdfPageRenderer::firstPage(pdf, tpl.rasterDotsPerInch());
    const EscPos::Monochrome dots =
        EscPos::monochrome(raster.rgba, raster.width, raster.height, tpl.printerDots, tpl.printDarkness);
    // The dots come packed eight to a byte, so the image is as wide as whole bytes allow: 72 bytes
    // a row make 576 pixels.
    QImage image(dots.widthBytes * 8, dots.rows, QImage::Format_Mono);
    // In a one-bit image the colours are a table of two entries. A set bit is a printed dot, hence
    // 0 is white and 1 is black.
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < dots.rows; ++y) {
        // Rows are copied one at a time because QImage pads each scan line to a multiple of four
        // bytes, while the dots have no padding: a row of 50 bytes takes 52 in the image. One copy
        // of the whole block would shift every row after the first. The cast makes the offset
        // multiply in the wide type.
        std::memcpy(image.scanLine(y), dots.image.constData() + static_cast<qsizetype>(y) * dots.widthBytes,
                    static_cast<size_t>(dots.widthBytes));
    }
    return image;
}

// The dots a label printer prints of the first page: the page rasterised the way its driver does it (poppler,
// the scale exactly dpi / 72 from the page's corner), a pixel darker than mid-grey a dot.
QImage labelDots(const QByteArray& pdf, double dotsPerInch) {
    // The folder and both files in it vanish when the function returns, so the rendered page has
    // to be loaded into memory before that.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("label.pdf")));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        throw std::runtime_error("cannot write a label for rendering");
    }
    // QFile buffers what it writes. Closing it puts the bytes on disk before the other process
    // opens the file.
    file.close();
    QProcess pdftoppm;
    // With -singlefile the output name gets no page number, and -gray makes it a PGM, so the
    // result is exactly label.pgm in the temporary folder. The arguments go as a list without a
    // shell, so a path with spaces needs no quoting.
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-f"),
                    QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                    file.fileName(), dir.filePath(QStringLiteral("label"))});
    // The wait ends after 60 seconds at the latest and also fails when the program could not be
    // started. The exit code means something only after a normal exit, so the exit status is
    // tested before it.
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitStatus() != QProcess::NormalExit || pdftoppm.exitCode() != 0) {
        throw std::runtime_error("pdftoppm (poppler-utils) could not render a label");
    }
    // The conversion guarantees one byte a pixel, which the loop below relies on when it reads
    // row[x] as the grey value of column x.
    const QImage grey = QImage(dir.filePath(QStringLiteral("label.pgm"))).convertToFormat(QImage::Format_Grayscale8);
    QImage dots(grey.size(), QImage::Format_Mono);
    dots.setColor(0, qRgb(255, 255, 255));
    dots.setColor(1, qRgb(0, 0, 0));
    // A new QImage holds undefined pixels. Filling it with 0 makes the page white, so the loop has
    // to set only the dark ones.
    dots.fill(0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // The limit is strict: grey 127 becomes a dot, grey 128 stays white.
            if (row[x] < 128) {
                dots.setPixel(x, y, 1);
            }
        }
    }
    return dots;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first. Offscreen lets the tool run without a display, and a value already set in the
    // environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("lang"), QStringLiteral("Document language: fr, en or ar."),
                      QStringLiteral("lang"), QStringLiteral("fr")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder to write into."), QStringLiteral("folder"),
                      QStringLiteral("documents")});
    parser.addOption({QStringLiteral("no-taxes"), QStringLiteral("Documents without the tax details.")});
    // process() ends the program itself on --help or an unknown option, so no folder is created in
    // those cases.
    parser.process(app);
    const QString lang = parser.value(QStringLiteral("lang"));
    const bool showTaxes = !parser.isSet(QStringLiteral("no-taxes"));
    QDir dir(parser.value(QStringLiteral("out")));
    // Creates the folder with its missing parents and also succeeds when it already exists. Files
    // of the same name from an earlier run are overwritten.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    try {
        const PosBootstrap bootstrap = DocumentSamples::bootstrap();
        const DocumentCompany company = DocumentService::company(bootstrap);
        const PdfFontData fonts = DocumentService::loadFonts();
        const Translate translate = S(lang).translator();
        // Each call makes a fresh builder from the same options, so documents share no builder
        // state. The lambda holds references, so it must not outlive the locals above.
        auto builder = [&] { return PdfDocumentBuilder(showTaxes, fonts, translate, lang); };
        // The language is part of each name, as in sample_receipt_fr.pdf, so runs in several
        // languages can share one folder.
        const QString suffix = QLatin1Char('_') + lang + QStringLiteral(".pdf");

        PrintTemplate roll = PrintTemplate::defaults(PrintTemplate::thermal);
        roll.showQrCode = true;
        save(dir, QStringLiteral("sample_receipt") + suffix,
             builder().buildNow(DocumentService::sample(bootstrap), roll, company, {}));
        save(dir, QStringLiteral("receipt_table") + suffix,
             builder().buildNow(DocumentSamples::sale(9, true), DocumentSamples::tableTemplate(80), company, {}));
        // The widest amounts on the narrowest roll and on a half page: every number whole in its column.
        const ReceiptData wide = DocumentSamples::wideAmountsSale();
        save(dir, QStringLiteral("receipt_table_58mm") + suffix,
             builder().buildNow(wide, DocumentSamples::tableTemplate(58), company, {}));
        for (const double rollMm : {58.0, 80.0}) {
            // A copy for each width leaves roll as it is for the cash rounding receipt, card slips
            // and reports further down. The same copy goes to the builder and to printedDots.
            PrintTemplate printed = roll;
            printed.chooseRollWidth(rollMm);
            saveImage(
                printedDots(builder().buildNow(DocumentService::sample(bootstrap), printed, company, {}), printed),
                dir.filePath(QStringLiteral("receipt_%1mm_printed_%2.png").arg(rollMm).arg(lang)));
        }
        save(dir, QStringLiteral("receipt_wide_amounts_a5") + suffix,
             builder().buildNow(wide, PrintTemplate::defaults(PrintTemplate::a5), company, {}));

        const ReceiptData rounded = DocumentSamples::cashRoundedSale();
        save(dir, QStringLiteral("receipt_cash_rounding") + suffix, builder().buildNow(rounded, roll, company, {}));
        save(dir, QStringLiteral("receipt_cash_rounding_a5") + suffix,
             builder().buildNow(rounded, PrintTemplate::defaults(PrintTemplate::a5), company, {}));

        PrintTemplate a4 = PrintTemplate::defaults(PrintTemplate::a4);
        a4.showProductImages = true;
        // The invoice is kept in a variable because the product images have to be made from the
        // same receipt that is drawn.
        const ReceiptData invoice = DocumentSamples::sale(120, true);
        save(dir, QStringLiteral("invoice_a4") + suffix,
             builder().buildNow(invoice, a4, company, DocumentSamples::productImages(invoice)));
        // Short invoices: one page each, the number whole, the codes beside the totals.
        save(dir, QStringLiteral("invoice_a4_4_lines") + suffix,
             builder().buildNow(DocumentSamples::sale(4, true), PrintTemplate::defaults(PrintTemplate::a4), company,
                                {}));
        PrintTemplate a5codes = PrintTemplate::defaults(PrintTemplate::a5);
        a5codes.showQrCode = true;
        save(dir, QStringLiteral("invoice_a5_9_lines") + suffix,
             builder().buildNow(DocumentSamples::sale(9, true), a5codes, company, {}));
        ReceiptData a5receipt = DocumentSamples::sale(12, false);
        a5receipt.reprint = true;
        save(dir, QStringLiteral("receipt_a5") + suffix,
             builder().buildNow(a5receipt, PrintTemplate::defaults(PrintTemplate::a5), company, {}));

        const ReceiptData card = DocumentSamples::cardSale();
        // Both slips come from one builder and show the same payment. front() needs the card sale
        // to have at least one payment.
        PdfDocumentBuilder slips = builder();
        save(dir, QStringLiteral("card_slip_customer") + suffix,
             slips.buildCardSlipNow(card, card.payments.front(), roll, company, false, DocumentSamples::logoPng()));
        save(dir, QStringLiteral("card_slip_merchant") + suffix,
             slips.buildCardSlipNow(card, card.payments.front(), roll, company, true, std::nullopt));

        save(dir, QStringLiteral("report_x") + suffix,
             builder().buildSessionReportNow(DocumentSamples::localSessionReport(true), roll, company));
        save(dir, QStringLiteral("report_z") + suffix,
             builder().buildSessionReportNow(DocumentSamples::sessionReport(true), roll, company));

        LabelSettings sheet;
        sheet.paper = LabelSettings::paperSheet;
        sheet.border = true;
        sheet.showDate = true;
        // One label builder serves all the labels below. Language, currency and company name are
        // fixed here, while paper, size and code type come with the settings of each call.
        LabelPdfBuilder labels(fonts, bootstrap.currency(), lang, company.name);
        save(dir, QStringLiteral("labels_sheet") + suffix,
             labels.buildNow(DocumentSamples::labelItems(45), sheet, QDateTime::currentDateTime()));
        LabelSettings rotated;
        rotated.rotate = true;
        rotated.bigPrice = true;
        rotated.border = true;
        rotated.showUom = true;
        save(dir, QStringLiteral("labels_roll") + suffix,
             labels.buildNow(DocumentSamples::labelItems(4), rotated, QDateTime::currentDateTime()));
        // Names of one line to far too long, on the smallest size offered.
        LabelSettings small;
        // front() needs a list with at least one preset. Only the size and the border differ from
        // the default settings here.
        small.width = LabelSettings::sizePresets.front().width;
        small.height = LabelSettings::sizePresets.front().height;
        small.border = true;
        save(dir, QStringLiteral("labels_roll_long_names") + suffix,
             labels.buildNow(DocumentSamples::longNameLabelItems(), small, QDateTime::currentDateTime()));
        // A QR code and a Code 128 of letters and digits as the label printer prints them, each on the smallest
        // size where it prints.
        LabelItem product = DocumentSamples::labelItems(2)[lang == QLatin1String("ar") ? 1 : 0];
        // The builder is passed along because the size is found by trying this very item. The
        // settings returned therefore suit this product and code type and should not be reused for
        // another.
        const LabelSettings qr = DocumentSamples::printedLabel(labels, product, QStringLiteral("qr"));
        saveImage(
            labelDots(labels.buildNow({product}, qr, QDateTime::currentDateTime()), LabelSettings::rollDotsPerInch),
            dir.filePath(QStringLiteral("label_qr_printed_") + lang + QStringLiteral(".png")));
        // The code changes only after the QR label is saved. The size is then searched again,
        // since a Code 128 of these eleven characters needs its own width.
        product.barcode = QStringLiteral("SKU-0042-XL");
        const LabelSettings code128 = DocumentSamples::printedLabel(labels, product, QStringLiteral("code128"));
        saveImage(labelDots(labels.buildNow({product}, code128, QDateTime::currentDateTime()),
                            LabelSettings::rollDotsPerInch),
                  dir.filePath(QStringLiteral("label_code128_printed_") + lang + QStringLiteral(".png")));
        // The size and border set earlier are kept, so the same long names now appear on a sheet
        // with the smallest labels.
        small.paper = LabelSettings::paperSheet;
        save(dir, QStringLiteral("labels_sheet_long_names") + suffix,
             labels.buildNow(DocumentSamples::longNameLabelItems(), small, QDateTime::currentDateTime()));
    } catch (const std::exception& e) {
        // Errors go to stderr, which leaves stdout with nothing but the paths written.
        std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
        return 1;
    }
    return 0;
}
