// Receipts printed the way a receipt printer gets them, then read back from the raw queue's output: the ESC/POS
// raster as dots, the dots as text.

#include <gtest/gtest.h>

#include <QDir>

#include "core/clock.h"
#include "document_samples.h"
#include "l10n/s.h"
#include "platform/printing/cups_printer_backend.h"
#include "printing/document_service.h"
#include "printing/documents/document_parts.h"
#include "printing/printer_service.h"
#include "private_cups.h"
#include "support/barcode_reader.h"
#include "support/capture_logger.h"
#include "support/escpos_raster_reader.h"
#include "support/run_task.h"
#include "support/text_recognition.h"

using namespace corvel;
using test::BarcodeReader;
using test::EscPosRasterReader;
using test::PrivateCups;
using test::TextRecognition;

namespace {

class PrintedReceipt : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cups.started()) << cups.error().toStdString(); }

    // Three lines: Eau minérale 1,5 L x1 (6,00), زيت الزيتون Atlas 1 L x2 (159,80), Café moulu 250 g x3 at -10%
    // (122,85); total 288,65 DH paid with 300,00 DH in cash, 11,35 DH given back.
    QString printAndRead(const QString& lang, const ReceiptData& receipt = DocumentSamples::sale(3, false),
                         const QString& shot = QStringLiteral("printed_receipt")) {
        PrintTemplate roll = PrintTemplate::defaults(PrintTemplate::thermal);
        roll.printerName = PrivateCups::rawQueue;
        roll.printMode = PrintTemplate::modeEscPos;
        const PosBootstrap shop = DocumentSamples::bootstrap();
        PdfDocumentBuilder builder(true, DocumentService::loadFonts(), S(lang).translator(), lang);
        const QByteArray pdf = builder.buildNow(receipt, roll, DocumentService::company(shop), {});
        EXPECT_EQ(test::runTask(service.submitPdf(pdf, roll, QStringLiteral("Receipt"))), PrintOutcome::printed);

        const EscPosRasterReader::Print print = EscPosRasterReader::read(cups.waitForOutput(PrivateCups::rawQueue));
        EXPECT_TRUE(print.ok()) << print.error.toStdString();
        EXPECT_TRUE(print.cut);
        EXPECT_EQ(print.image.width(), roll.printerDots);
        if (qEnvironmentVariableIsSet("CORVEL_SHOTS")) {
            print.image.save(QDir(qEnvironmentVariable("CORVEL_SHOTS")).filePath(shot + "_" + lang + ".png"));
        }
        const TextRecognition::Reading reading = TextRecognition::read(print.image, lang);
        EXPECT_TRUE(reading.ok()) << reading.error.toStdString();
        return reading.text;
    }

    // The dots a roll printer of this width prints for the sale, read back from the raw queue's output.
    QImage printedDots(const QString& lang, const ReceiptData& receipt, double rollMm) {
        PrintTemplate roll = PrintTemplate::defaults(PrintTemplate::thermal);
        roll.printerName = PrivateCups::rawQueue;
        roll.printMode = PrintTemplate::modeEscPos;
        roll.showQrCode = true;
        roll.chooseRollWidth(rollMm);
        PdfDocumentBuilder builder(true, DocumentService::loadFonts(), S(lang).translator(), lang);
        const QByteArray pdf =
            builder.buildNow(receipt, roll, DocumentService::company(DocumentSamples::bootstrap()), {});
        EXPECT_EQ(test::runTask(service.submitPdf(pdf, roll, QStringLiteral("Receipt"))), PrintOutcome::printed);
        const EscPosRasterReader::Print print = EscPosRasterReader::read(cups.waitForOutput(PrivateCups::rawQueue));
        EXPECT_TRUE(print.ok()) << print.error.toStdString();
        EXPECT_EQ(print.image.width(), roll.printerDots);
        if (qEnvironmentVariableIsSet("CORVEL_SHOTS")) {
            print.image.save(QDir(qEnvironmentVariable("CORVEL_SHOTS"))
                                 .filePath(QStringLiteral("printed_codes_%1mm_%2.png").arg(rollMm).arg(lang)));
        }
        return print.image;
    }

    PrivateCups cups;
    CupsPrinterBackend backend{cups.server()};
    ManualClock clock;
    test::CaptureLogger logger;
    PrinterService service{backend, logger, clock};
};

}  // namespace

// What tesseract reads reliably of these receipts: every Latin line; on an Arabic receipt also the Arabic labels
// and product names, each line in visual order (the amount on the left first). An Arabic total's amount and label
// are read as two lines, the label set lower.
TEST_F(PrintedReceipt, FrenchReceiptReadsBack) {
    const QString text = printAndRead(QStringLiteral("fr"));
    for (const char* expected : {"Atlas Market", "Caissier: Salma Benali", "Eau minérale 1,5 L", "Café moulu 250 g",
                                 "3 x 45,50 -10,00% 122,85", "TOTAL 288,65 DH", "Espèces 300,00 DH", "Rendu 11,35 DH",
                                 "Ce document n'est pas une facture."}) {
        EXPECT_TRUE(TextRecognition::containsLoosely(text, QString::fromUtf8(expected))) << expected << " not in:\n"
                                                                                         << text.toStdString();
    }
    EXPECT_FALSE(TextRecognition::containsLoosely(text, QStringLiteral("TOTAL 288,66 DH")));
}

TEST_F(PrintedReceipt, ArabicReceiptReadsBack) {
    const QString text = printAndRead(QStringLiteral("ar"));
    for (const char* expected :
         {"Atlas Market", "إيصال", "Salma Benali أمين الصندوق", "Café moulu 250 g", "زيت الزيتون",
          "122,85 3 x 45,50 -10,00%", "252,65 DH الإجمالي دون ضريبة", "288,65 DH", "الإجمالي", "300,00 DH Espèces",
          "11,35 DH الباقي", "هذا المستند ليس فاتورة", "شكرا لزيارتكم"}) {
        EXPECT_TRUE(TextRecognition::containsLoosely(text, QString::fromUtf8(expected))) << expected << " not in:\n"
                                                                                         << text.toStdString();
    }
}

// 149,36 DH settled at 149,35 DH in cash: the receipt shows the rounding, so that 500,00 - 149,35 = 350,65.
TEST_F(PrintedReceipt, CashRoundedReceiptAddsUp) {
    const QString text = printAndRead(QStringLiteral("fr"), DocumentSamples::cashRoundedSale(),
                                      QStringLiteral("printed_receipt_cash_rounding"));
    for (const char* expected :
         {"TOTAL 149,36 DH", "Arrondi -0,01 DH", "À payer 149,35 DH", "Espèces 500,00 DH", "Rendu 350,65 DH"}) {
        EXPECT_TRUE(TextRecognition::containsLoosely(text, QString::fromUtf8(expected))) << expected << " not in:\n"
                                                                                         << text.toStdString();
    }
}

// The receipt's reference barcode is how a return finds the sale again: it scans from the dots of a 58 mm head
// (384 dots) as well as of an 80 mm one, whatever the language; so does the QR code.
TEST_F(PrintedReceipt, CodesScanFromThePrintedDots) {
    const ReceiptData sale = DocumentSamples::sale(3, false);
    const QStringList expected{QStringLiteral("CODE-128:") + DocumentParts::barcodeText(sale.reference),
                               QStringLiteral("QR-Code:") + sale.uuid};
    for (const double rollMm : {58.0, 80.0}) {
        for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("ar")}) {
            const QImage dots = printedDots(lang, sale, rollMm);
            EXPECT_EQ(BarcodeReader::read(dots).join(' ').toStdString(), expected.join(' ').toStdString())
                << rollMm << " mm, " << lang.toStdString();
        }
    }
}

TEST(TextRecognition, ComparesTheWayOcrReads) {
    const struct {
        QString text;
        QString expected;
        bool found;
    } cases[] = {
        {"TOTAL 288,65 DH\n", QStringLiteral("Total 288,65\u202FDH"), false},  // case is kept
        {"TOTAL 288,65 DH\n", QStringLiteral("TOTAL\u00A0288,65\u202FDH"), true},
        {"1x45,50  -10,00%", "1 x 45,50 -10,00%", true},
        {"TOTAL 288,65 DH", "TOTAL 288,66 DH", false},
        {QStringLiteral("\u200F\u0627\u0644\u0627\u062C\u0645\u0627\u0644\u0649\u200E"),  // bidi marks, bare alef
         QStringLiteral("\u0627\u0644\u0625\u062C\u0645\u0627\u0644\u064A"), true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextRecognition::containsLoosely(c.text, c.expected), c.found)
            << c.text.toStdString() << " / " << c.expected.toStdString();
    }
    EXPECT_EQ(TextRecognition::normalized(QStringLiteral(" 1\u202F234,50\u00A0DH \n\t x ")),
              QStringLiteral("1 234,50 DH x"));
    EXPECT_FALSE(TextRecognition::read(QImage(), QStringLiteral("fr")).ok());
}
