/*
 * Checks receipts at two levels. Titles, unit prices, loyalty rows and rounding rows are asked of
 * DocumentParts directly, without building a PDF. Layout, fonts, barcodes and notices are checked
 * on the PDF that buildNow returns, which PdfProbe reads back as words with positions in points.
 * The receipts start from sample data with a few fields changed per case, and the template is
 * passed separately, so one receipt can be laid out on the roll, on A4 or on A5. The last test
 * expects the build to throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/app_exception.h"
#include "document_test_support.h"
#include "pdf_probe.h"
#include "printing/documents/document_company.h"
#include "printing/documents/document_parts.h"

namespace corvel {
namespace {

using test::documentBuilder;
using test::PdfProbe;
using test::sampleCompany;

ReceiptData receipt(const QString& kind = "sale") {
    ReceiptData r = DocumentSamples::sale(3, false);
    // The sale's payments stay in place whatever the kind, so a pro-forma made here still holds
    // them and a test can prove that the document leaves them out.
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
    // The kind and the invoice state win over the template's own title: a sale order or an A4
    // invoice ignores "Ticket". A provisional sale is named as such only while the offline notice
    // is on. A custom title is trimmed, and one that contains a word for invoice, in French or
    // Arabic, gives way to the default, which is RECEIPT on the roll and SALES RECEIPT on a page.
    // The pages add the reference to a quotation or order title; the roll's pro-forma title goes
    // without.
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
    // Here the price is worked back from the line total, before discount: 18 / 2 is 9 a unit, and
    // 9 / (1 - 0.10) is 10. The default builder below takes priceUnit as it stands.
    EXPECT_DOUBLE_EQ(DocumentParts(noTaxes, tpl).unitPrice(line), 10);
    EXPECT_DOUBLE_EQ(DocumentParts(documentBuilder("en"), tpl).unitPrice(line), 8.33);
    line.discount = 100;
    // At a 100 % discount the price cannot be worked back, as the divisor would be 0, so priceUnit
    // is used instead.
    EXPECT_DOUBLE_EQ(DocumentParts(noTaxes, tpl).unitPrice(line), 8.33);

    ReceiptData r = receipt();
    r.loyalty = Json{{"point_name", "Stars"}, {"won", 12.345}};
    const auto rows = DocumentParts(documentBuilder("en"), tpl).loyaltyRows(r);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_pair(QString("Points earned (Stars)"), QString("+12.35")));
    // The balance is missing from the JSON, yet its row is still there and reads 0.
    EXPECT_EQ(rows[1], std::make_pair(QString("Points balance (Stars)"), QString("0")));

    // What stands before the slash is dropped. A reference without digits gives an empty text, and
    // such a receipt prints without a barcode.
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
    // The comparison is exact, so a face embedded without being used, such as the bold Arabic one
    // that is also loaded, fails here just as a missing one does.
    EXPECT_EQ(pdf.embeddedFonts(), (QStringList{"NotoSans-Bold", "NotoSans-Regular", "NotoSansArabic-Regular"}));
    const QString text = pdf.text();
    // The text is NFKC-normalised, which turns no-break spaces into plain ones, so the fragments
    // can be written with ordinary spaces.
    for (const char* expected :
         {"TICKET", "Atlas Market", "Eau minérale 1,5 L", "2 x 6,00", "12,00", "-10,00%", "52,95 DH", "Rendu",
          "7,05 DH", "TVA 20%", "44,13 / 8,82", "Ce document n'est pas une facture."}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_TRUE(pdf.find("قهوة")) << "Arabic product name";
    // Amounts at the end side: their right edge on the right margin (80 mm - 3 mm).
    const auto* amount = pdf.find("12,00");
    ASSERT_TRUE(amount);
    // 77 mm is about 218.3 points. Comparing xMax rather than xMin keeps the check independent of
    // how wide the digits are.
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
    // The line break in the pattern pins the end of the notice: a longer sentence that merely
    // begins this way would not match.
    EXPECT_TRUE(p.contains("This document is not an invoice\n"));
    EXPECT_FALSE(p.contains("Espèces")) << "no payments block";
    EXPECT_TRUE(proforma.barcodes().isEmpty());

    ReceiptData noDigits = receipt();
    noDigits.reference = "Commande";  // nothing to encode: the receipt prints without a barcode
    noDigits.reprint = true;
    // One line alone gets another unit, so the same PDF shows both cases: the unit printed for
    // this line and left out for the others.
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
    // The roll is 80 mm wide with margins of 3 mm, so the printed area runs from about 8.5 to
    // 218.3 points. The checks below expect the text 1.5 points inside those edges, give or take
    // 2.
    const double left = 3 * 72 / 25.4;
    const double right = 77 * 72 / 25.4;
    const auto* product = pdf.find("فصولا");  // الوصف, in visual order
    ASSERT_TRUE(product);
    EXPECT_NEAR(product->xMax, right - 1.5, 2);
    const auto* total = pdf.find("159,80");
    ASSERT_TRUE(total);
    EXPECT_NEAR(total->xMin, left + 1.5, 2);
    ASSERT_TRUE(pdf.find("Eau"));
    // A product name in Latin letters must follow the column to the right half of the roll as
    // well, and not go back to the left because its own script runs that way.
    EXPECT_GT(pdf.find("Eau")->xMin, pdf.pageSize(1).width() / 2);
}

// A line whose name mixes scripts reads the same way with or without a note or a discount under it: its code
// stays at the start of the line.
TEST(RollDocument, MixedLineReadsTheSameWithItsNote) {
    PrintTemplate roll = PrintTemplate::defaults("thermal");
    roll.rollLayout = "table";
    roll.showProductCode = true;
    PrintTemplate a4 = PrintTemplate::defaults("a4");
    a4.showProductCode = false;
    for (const PrintTemplate& tpl : {roll, a4}) {
        ReceiptData r = DocumentSamples::sale(3, false);
        for (ReceiptLine& line : r.lines) {
            // The code reaches the paper by two routes: the roll template adds it from line.code,
            // while on A4 that option is off and the code is part of the name itself.
            line.name = tpl.isRoll() ? QStringLiteral("سكر 2 كغ") : QStringLiteral("سكر 2 كغ [SUC2]");
            line.code = QStringLiteral("SUC2");
            line.discount = 0;
            line.note.reset();
        }
        r.lines[1].note = QStringLiteral("Sans sac");
        r.lines[2].discount = 10;
        PdfProbe pdf(documentBuilder("fr").buildNow(r, tpl, sampleCompany(), {}));
        std::vector<const PdfProbe::Word*> codes;
        for (const PdfProbe::Word& w : pdf.words(1)) {
            if (w.text == "[SUC2]") {
                codes.push_back(&w);
            }
        }
        ASSERT_EQ(codes.size(), 3u) << tpl.docType.toStdString();
        for (const PdfProbe::Word* code : codes) {
            // The lines share one name and one code, so a code that starts elsewhere means the
            // note or the discount changed the reading direction of its line.
            EXPECT_NEAR(code->xMin, codes.front()->xMin, 0.5) << tpl.docType.toStdString();
        }
    }
}

TEST(CashRounding, RowsFollowTheAmountSettled) {
    struct Case {
        const char* name;
        QString kind;
        double total, paid, change;
        bool paymentLines;
        QString rounding, settled;  // empty: no rounding rows
        bool changeShown;
    };
    // The rounding is what was kept less the total: 500 - 350.65 - 149.36 is -0.01, and the amount
    // settled is 149.35. Sums such as 0.1 + 0.2 differ from 0.3 in the last binary digits, and
    // that must give neither a rounding row nor a change row. Where nothing was paid the same sum
    // would give -149.36, so those receipts must get no rows at all.
    const Case cases[] = {
        {"rounded down", "sale", 149.36, 500, 350.65, true, "-0.01 DH", "149.35 DH", true},
        {"rounded up", "sale", 149.38, 150, 0.6, true, "0.02 DH", "149.40 DH", true},
        {"settled at the total", "sale", 149.36, 500, 350.64, true, "", "", true},
        {"binary noise only", "sale", 0.3, 0.1 + 0.2, 0, true, "", "", false},
        {"change of noise", "sale", 10, 10 + 1e-9, 1e-9, true, "", "", false},
        {"refund in cash", "sale", -149.36, -149.35, 0, true, "0.01 DH", "-149.35 DH", false},
        {"no payment lines", "sale", 149.36, 0, 0, false, "", "", false},
        {"quotation", "quotation", 149.36, 0, 0, false, "", "", false},
        {"pro-forma", "proforma", 149.36, 0, 0, false, "", "", false},
    };
    const auto b = documentBuilder("en");
    const PrintTemplate tpl = PrintTemplate::defaults("thermal");
    for (const Case& c : cases) {
        ReceiptData r = DocumentSamples::cashRoundedSale();
        r.kind = c.kind;
        r.total = c.total;
        r.paid = c.paid;
        r.change = c.change;
        if (!c.paymentLines) {
            r.payments.clear();
        }
        const auto rows = DocumentParts(b, tpl).roundingRows(r, DocumentCompany{});
        EXPECT_EQ(rows.has_value(), !c.rounding.isEmpty()) << c.name;
        // A wrong has_value is already reported above and does not stop the test, so the optional
        // is tested again before it is read.
        if (rows) {
            EXPECT_EQ(rows->roundingLabel, "Rounding") << c.name;
            EXPECT_EQ(rows->rounding, c.rounding) << c.name;
            EXPECT_EQ(rows->settledLabel, "Amount due") << c.name;
            EXPECT_EQ(rows->settled, c.settled) << c.name;
        }
        EXPECT_EQ(DocumentParts::showsChange(r), c.changeShown) << c.name;
    }

    // On a point of sale that rounds cash only, a difference paid by transfer is no rounding.
    DocumentCompany shop;
    shop.cashRoundedMethods = QStringList{QStringLiteral("Espèces")};
    ReceiptData refund = DocumentSamples::cashRoundedSale();
    refund.total = -412.34;
    refund.paid = -412.33;
    refund.change = 0;
    EXPECT_TRUE(DocumentParts(b, tpl).roundingRows(refund, shop)) << "cash";
    refund.payments = {ReceiptPayment{QStringLiteral("Virement bancaire"), -412.33, std::nullopt}};
    EXPECT_FALSE(DocumentParts(b, tpl).roundingRows(refund, shop)) << "transfer";
    // An empty list differs from one that was not set: the cases above pass a default
    // DocumentCompany and still get their rows, while an empty list turns rounding off even for
    // cash.
    shop.cashRoundedMethods = QStringList{};
    refund.payments = {ReceiptPayment{QStringLiteral("Espèces"), -412.33, std::nullopt}};
    EXPECT_FALSE(DocumentParts(b, tpl).roundingRows(refund, shop)) << "a point of sale without cash rounding";
}

// Each amount on the line of its label, at the end side, the rows top to bottom in the order given.
void expectRows(const PdfProbe& pdf, bool rtl, const std::vector<std::pair<QString, QString>>& rows) {
    // The y coordinates grow down the page, so each amount must have a larger yMin than the one
    // before it.
    double above = 0;
    for (const auto& [amount, label] : rows) {
        const auto* value = pdf.find(amount);
        ASSERT_TRUE(value) << amount.toStdString();
        // Arabic words can come back in visual order, their letters reversed, so the label is
        // accepted either way round.
        QString reversed = label;
        std::reverse(reversed.begin(), reversed.end());
        const PdfProbe::Word* name = nullptr;
        for (const auto& w : pdf.words()) {
            const double middle = (value->yMin + value->yMax) / 2;
            // The middle of the amount has to fall within the height of the label. Equal tops are
            // not asked for, as the two may be set in different sizes.
            if ((w.text == label || w.text == reversed) && w.yMin < middle && middle < w.yMax) {
                name = &w;
            }
        }
        // A failed ASSERT leaves this helper only. The calling test goes on to its next document.
        ASSERT_TRUE(name) << label.toStdString() << " not on the line of " << amount.toStdString();
        EXPECT_EQ(rtl ? value->xMax < name->xMin : value->xMin > name->xMax, true) << amount.toStdString();
        EXPECT_GT(value->yMin, above) << amount.toStdString() << " out of order";
        above = value->yMin;
    }
}

TEST(RollDocument, CashRoundingPrintedBetweenTotalAndPayments) {
    const ReceiptData sale = DocumentSamples::cashRoundedSale();
    const PrintTemplate roll = PrintTemplate::defaults("thermal");
    PdfProbe fr(documentBuilder("fr").buildNow(sale, roll, sampleCompany(), {}));
    // Labels are compared with single words, so "À payer" is looked up by its last word. "Espèces"
    // is the name of the payment method in the data and stays the same in the Arabic document
    // below.
    expectRows(
        fr, false,
        {{"149,36", "TOTAL"}, {"-0,01", "Arrondi"}, {"149,35", "payer"}, {"500,00", "Espèces"}, {"350,65", "Rendu"}});
    PdfProbe ar(documentBuilder("ar").buildNow(sale, roll, sampleCompany(), {}));
    expectRows(ar, true,
               {{"149,36", "الإجمالي"},
                {"-0,01", "التقريب"},
                {"149,35", "المستحق"},
                {"500,00", "Espèces"},
                {"350,65", "الباقي"}});
    PdfProbe page(documentBuilder("fr").buildNow(sale, PrintTemplate::defaults("a5"), sampleCompany(), {}));
    expectRows(page, false, {{"149,36", "TOTAL"}, {"-0,01", "Arrondi"}, {"149,35", "payer"}, {"500,00", "Espèces"}});
}

TEST(RollDocument, NoRoundingRowsWhenSettledAtTheTotalOrUnpaid) {
    ReceiptData exact = DocumentSamples::cashRoundedSale();
    // 500 - 350.64 is exactly the total of 149.36, which leaves nothing to round.
    exact.change = 350.64;
    ReceiptData quotation = DocumentSamples::cashRoundedSale();
    quotation.kind = "quotation";
    quotation.payments.clear();
    quotation.paid = quotation.change = 0;
    auto b = documentBuilder("fr");
    for (const char* docType : {"thermal", "a5"}) {
        const QString settled =
            PdfProbe(b.buildNow(exact, PrintTemplate::defaults(docType), sampleCompany(), {})).text();
        // Finding the change, and below it the quotation's total, proves that the text was really
        // read. Without this an empty text would pass the checks for absent words.
        EXPECT_TRUE(settled.contains("350,64 DH")) << docType;
        const QString unpaid =
            PdfProbe(b.buildNow(quotation, PrintTemplate::defaults(docType), sampleCompany(), {})).text();
        EXPECT_TRUE(unpaid.contains("149,36 DH")) << docType;
        for (const QString& text : {settled, unpaid}) {
            EXPECT_FALSE(text.contains("Arrondi")) << docType;
            EXPECT_FALSE(text.contains("À payer")) << docType;
        }
    }
}

TEST(RollDocument, UnreadableInputFailsTheBuild) {
    ReceiptData badLoyalty = receipt();
    badLoyalty.loyalty = Json{{"won", "12"}};
    ReceiptData badPointName = receipt();
    badPointName.loyalty = Json{{"point_name", 3}};
    PdfFontData notFonts = DocumentService::loadFonts();
    // One bad face among fonts that otherwise load is enough to fail the build.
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
        // The builder is made outside the try block, so the bad font must not make the constructor
        // throw: the error has to come from buildNow.
        PdfDocumentBuilder b(true, c.fonts, S("en").translator(), "en");
        try {
            b.buildNow(c.receipt, PrintTemplate::defaults("thermal"), sampleCompany(), {});
            // Without this line a build that succeeds would pass unnoticed. ADD_FAILURE does not
            // end the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": expected PDF_FAILED";
        } catch (const AppException& e) {
            EXPECT_EQ(e.code(), "PDF_FAILED") << c.name;
            // The same input would fail again, so the error must not invite a retry.
            EXPECT_FALSE(e.retryable());
        }
    }
}

}  // namespace
}  // namespace corvel
