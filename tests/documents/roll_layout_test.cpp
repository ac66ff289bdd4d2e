#include <gtest/gtest.h>

#include "core/app_exception.h"
#include "document_test_support.h"
#include "pdf_probe.h"
#include "printing/documents/document_parts.h"

namespace corvel {
namespace {

using test::documentBuilder;
using test::PdfProbe;
using test::sampleCompany;

ReceiptData receipt(const QString& kind = "sale") {
    ReceiptData r = DocumentSamples::sale(3, false);
    r.kind = kind;
    return r;
}

TEST(DocumentTitle, FollowsKindStateAndTemplate) {
    struct Case {
        const char* name;
        QString kind;
        bool provisional, offlineNotice, invoice;
        QString docType, title, expected;
    };
    const Case cases[] = {
        {"proforma", "proforma", false, false, false, "thermal", "", "PROFORMA"},
        {"quotation", "quotation", false, false, false, "a4", "", "QUOTATION Order 00042-001-0107"},
        {"sale order", "sale_order", false, false, false, "a4", "Ticket", "SALE ORDER Order 00042-001-0107"},
        {"provisional", "sale", true, true, false, "thermal", "", "PROVISIONAL RECEIPT"},
        {"provisional, notice off", "sale", true, false, false, "thermal", "", "RECEIPT"},
        {"invoice on a4", "sale", false, false, true, "a4", "Ticket", "INVOICE No. FAC/2026/00042"},
        {"invoice on the roll", "sale", false, false, true, "thermal", "", "RECEIPT"},
        {"custom title", "sale", false, false, false, "a4", "  Ticket ", "Ticket"},
        {"title claiming an invoice", "sale", false, false, false, "a4", "FACTURE simplifiée", "SALES RECEIPT"},
        {"arabic invoice stem", "sale", false, false, false, "thermal", "فاتورة", "RECEIPT"},
        {"refund", "sale", false, false, false, "a5", "", "SALES RECEIPT"},
    };
    const auto b = documentBuilder("en");
    for (const Case& c : cases) {
        ReceiptData r = DocumentSamples::sale(1, c.invoice);
        r.kind = c.kind;
        r.provisional = c.provisional;
        PrintTemplate tpl = PrintTemplate::defaults(c.docType);
        tpl.showOfflineNotice = c.offlineNotice;
        tpl.title = c.title;
        EXPECT_EQ(DocumentParts(b, tpl).documentTitle(r), c.expected) << c.name;
    }
}

TEST(DocumentParts, UnitPriceLoyaltyAndBarcodeText) {
    const PrintTemplate tpl = PrintTemplate::defaults("thermal");
    ReceiptLine line;
    line.qty = 2;
    line.discount = 10;
    line.subtotalIncl = 18;
    line.priceUnit = 8.33;
    const auto noTaxes = documentBuilder("en", false);
    EXPECT_DOUBLE_EQ(DocumentParts(noTaxes, tpl).unitPrice(line), 10);
    EXPECT_DOUBLE_EQ(DocumentParts(documentBuilder("en"), tpl).unitPrice(line), 8.33);
    line.discount = 100;
    EXPECT_DOUBLE_EQ(DocumentParts(noTaxes, tpl).unitPrice(line), 8.33);

    ReceiptData r = receipt();
    r.loyalty = Json{{"point_name", "Stars"}, {"won", 12.345}};
    const auto rows = DocumentParts(documentBuilder("en"), tpl).loyaltyRows(r);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_pair(QString("Points earned (Stars)"), QString("+12.35")));
    EXPECT_EQ(rows[1], std::make_pair(QString("Points balance (Stars)"), QString("0")));

    EXPECT_EQ(DocumentParts::barcodeText("Shop/00042-001-0007"), "00042-001-0007");
    EXPECT_EQ(DocumentParts::barcodeText("Commande"), "");
}

TEST(RollDocument, SampleReceiptReadsBackWithItsCodesAndFonts) {
    auto b = documentBuilder("fr");
    PrintTemplate tpl = PrintTemplate::defaults("thermal");
    tpl.showQrCode = true;
    const ReceiptData sample = DocumentService::sample(DocumentSamples::bootstrap());
    PdfProbe pdf(b.buildNow(sample, tpl, sampleCompany(), {}));
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_EQ(pdf.info("Title"), "Order 00001-001-0001");
    EXPECT_EQ(pdf.info("Author"), "Atlas Market");
    EXPECT_EQ(pdf.pageSize(1).width(), 227);  // 80 mm in whole points
    EXPECT_EQ(pdf.embeddedFonts(), (QStringList{"NotoSans-Bold", "NotoSans-Regular", "NotoSansArabic-Regular"}));
    const QString text = pdf.text();
    for (const char* expected :
         {"TICKET", "Atlas Market", "Eau minérale 1,5 L", "2 x 6,00", "12,00", "-10,00%", "52,95 DH", "Rendu",
          "7,05 DH", "TVA 20%", "44,13 / 8,82", "Ce document n'est pas une facture."}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_TRUE(pdf.find("قهوة")) << "Arabic product name";
    // Amounts at the end side: their right edge on the right margin (80 mm - 3 mm).
    const auto* amount = pdf.find("12,00");
    ASSERT_TRUE(amount);
    EXPECT_NEAR(amount->xMax, 77 * 72 / 25.4, 1.5);
    EXPECT_EQ(pdf.barcodes(), (QStringList{"CODE-128:00001-001-0001", "QR-Code:00000000-0000-4000-8000-000000000000"}));
}

TEST(RollDocument, KindsChangeNoticesPaymentsAndCodes) {
    auto b = documentBuilder("en");
    const PrintTemplate tpl = PrintTemplate::defaults("thermal");
    PdfProbe proforma(b.buildNow(receipt("proforma"), tpl, sampleCompany(), {}));
    const QString p = proforma.text();
    EXPECT_TRUE(p.contains("PROFORMA"));
    EXPECT_TRUE(p.contains("Non-fiscal document - not a payment receipt"));
    EXPECT_TRUE(p.contains("This document is not an invoice\n"));
    EXPECT_FALSE(p.contains("Espèces")) << "no payments block";
    EXPECT_TRUE(proforma.barcodes().isEmpty());

    ReceiptData noDigits = receipt();
    noDigits.reference = "Commande";  // nothing to encode: the receipt prints without a barcode
    noDigits.reprint = true;
    noDigits.lines[1].uom = "kg";
    PdfProbe plain(b.buildNow(noDigits, tpl, sampleCompany(), {}));
    EXPECT_EQ(plain.pages(), 1);
    EXPECT_TRUE(plain.barcodes().isEmpty());
    const QString t = plain.text();
    EXPECT_TRUE(t.contains("DUPLICATE"));
    EXPECT_TRUE(t.contains("2 kg x")) << "a unit other than Units is printed";
    EXPECT_FALSE(t.contains("Unités x")) << "Units is not";
    EXPECT_TRUE(t.contains("Espèces"));
    EXPECT_TRUE(t.contains("Points earned (Points Atlas)"));
}

TEST(RollDocument, ArabicTableKeepsProductColumnRightAndNumbersLeft) {
    auto b = documentBuilder("ar");
    PrintTemplate tpl = PrintTemplate::defaults("thermal");
    tpl.rollLayout = "table";
    PdfProbe pdf(b.buildNow(receipt(), tpl, sampleCompany(), {}));
    const double left = 3 * 72 / 25.4;
    const double right = 77 * 72 / 25.4;
    const auto* product = pdf.find("فصولا");  // الوصف, in visual order
    ASSERT_TRUE(product);
    EXPECT_NEAR(product->xMax, right - 1.5, 2);
    const auto* total = pdf.find("159,80");
    ASSERT_TRUE(total);
    EXPECT_NEAR(total->xMin, left + 1.5, 2);
    ASSERT_TRUE(pdf.find("Eau"));
    EXPECT_GT(pdf.find("Eau")->xMin, pdf.pageSize(1).width() / 2);
}

TEST(RollDocument, UnreadableInputFailsTheBuild) {
    ReceiptData badLoyalty = receipt();
    badLoyalty.loyalty = Json{{"won", "12"}};
    ReceiptData badPointName = receipt();
    badPointName.loyalty = Json{{"point_name", 3}};
    PdfFontData notFonts = DocumentService::loadFonts();
    notFonts.arabicBold = QByteArray("not a font");
    struct Case {
        const char* name;
        PdfFontData fonts;
        ReceiptData receipt;
    };
    const Case cases[] = {{"loyalty number as text", DocumentService::loadFonts(), badLoyalty},
                          {"point name not text", DocumentService::loadFonts(), badPointName},
                          {"font file not a font", notFonts, receipt()}};
    for (const Case& c : cases) {
        PdfDocumentBuilder b(true, c.fonts, S("en").translator(), "en");
        try {
            b.buildNow(c.receipt, PrintTemplate::defaults("thermal"), sampleCompany(), {});
            ADD_FAILURE() << c.name << ": expected PDF_FAILED";
        } catch (const AppException& e) {
            EXPECT_EQ(e.code(), "PDF_FAILED") << c.name;
            EXPECT_FALSE(e.retryable());
        }
    }
}

}  // namespace
}  // namespace corvel
