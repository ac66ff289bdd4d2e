/*
 * Builds A4 and A5 documents from sample receipts and checks the finished PDF: page counts,
 * repeated headers and footers, totals, codes, tax parts, product images and the mirrored Arabic
 * layout. A test sets up a receipt, a print template and a company, hands them to buildNow and
 * gives the returned bytes to a PdfProbe, which reads them back with command-line tools. The
 * checks therefore rest on what the PDF holds, not on the builder's state. Positions are in
 * points, with y counted down from the top of the page.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>

#include "document_test_support.h"
#include "pdf_probe.h"

namespace corvel {
namespace {

using test::documentBuilder;
using test::PdfProbe;
using test::sampleCompany;

TEST(PageDocument, LongInvoiceFlowsOverPagesWithCountsAndSmallHeader) {
    auto b = documentBuilder("fr");
    const ReceiptData invoice = DocumentSamples::sale(120, true);
    PdfProbe pdf(b.buildNow(invoice, PrintTemplate::defaults("a4"), sampleCompany(), {}));
    const int n = pdf.pages();
    ASSERT_GE(n, 3);
    // Anchored at the end because the invoice number has the same shape: without the anchor,
    // FAC/2026/00042 would match first, as 2026/00042.
    const QRegularExpression footer(QStringLiteral("(\\d+)/(\\d+)\\s*$"));
    int lines = 0;
    for (int page = 1; page <= n; ++page) {
        EXPECT_EQ(pdf.pageSize(page), QSizeF(595, 842));
        const QString text = pdf.text(page).trimmed();
        const auto m = footer.match(text);
        ASSERT_TRUE(m.hasMatch()) << "page " << page;
        EXPECT_EQ(m.captured(1).toInt(), page);
        EXPECT_EQ(m.captured(2).toInt(), n);
        // Comparing the two booleans checks both directions: the small header must be there from
        // page 2 on and must be missing on page 1.
        EXPECT_EQ(text.contains("FACTURE N° FAC/2026/00042 - Order 00042-001-0107"), page >= 2) << "page " << page;
        EXPECT_EQ(text.contains("Désignation"), page == 1) << "header row on the first page only";
        EXPECT_TRUE(text.contains("Merci de votre visite"));
        EXPECT_TRUE(
            text.contains("Atlas Market - N° fiscal: MA00112233 - Registre du commerce: RC 424242 - "
                          "atlas-market.example"));
        // An invoice line names its rate, 20% or 10%, and the tax table names both once more. A
        // line lost at a page break would give 121 in the end, a line printed twice 123.
        lines += static_cast<int>(text.count("TVA 20%") + text.count("TVA 10%"));
    }
    EXPECT_EQ(lines, 120 + 2) << "every line once, and the tax table's two groups";
    const QString last = pdf.text(n);
    EXPECT_TRUE(last.contains("Facture: FAC/2026/00042"));
    EXPECT_TRUE(last.contains("Points gagnés (Points Atlas)"));
    // barcodes() sorts what it reads, so the expected list is in sorted order too, wherever the
    // codes stand on the page.
    EXPECT_EQ(pdf.barcodes(n), (QStringList{"CODE-128:00042-001-0107", "QR-Code:" + invoice.uuid}));
    EXPECT_EQ(pdf.embeddedFonts(), (QStringList{"NotoSans-Bold", "NotoSans-Regular", "NotoSansArabic-Regular"}));
}

// The barcode and the QR code never cost a page: they go beside the totals, on the last page, and an invoice takes
// as many pages with them as without. Its number is one word however narrow the title's column.
TEST(PageDocument, CodesShareThePageOfTheTotalsAndTheNumberStaysWhole) {
    for (const char* type : {"a4", "a5"}) {
        PrintTemplate tpl = PrintTemplate::defaults(type);
        tpl.showBarcode = tpl.showQrCode = true;
        // Copied after both codes are switched on, so the templates differ in these two flags
        // alone and a change in the page count can only come from the codes.
        PrintTemplate plain = tpl;
        plain.showBarcode = plain.showQrCode = false;
        for (int lines = 1; lines <= (tpl.docType == "a4" ? 7 : 3); ++lines) {
            const std::string where = std::string(type) + ", " + std::to_string(lines) + " lines";
            const ReceiptData invoice = DocumentSamples::sale(lines, true);
            PdfProbe pdf(documentBuilder("fr").buildNow(invoice, tpl, sampleCompany(), {}));
            const int pages = pdf.pages();
            EXPECT_EQ(pages, PdfProbe(documentBuilder("fr").buildNow(invoice, plain, sampleCompany(), {})).pages())
                << where;
            // A number broken over two lines would come back as two words, and neither would equal
            // the full text. The limit of 120 points keeps the search to the top of the page.
            const auto& words = pdf.words(1);
            EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                                    [](const PdfProbe::Word& w) { return w.text == "FAC/2026/00042" && w.yMax < 120; }))
                << where << ": the title's number";
            // Walks back from the last page to the one that holds the word TOTAL. Page 1 is taken
            // without a look when no later page has it.
            int totals = pages;
            while (totals > 1 && !pdf.find("TOTAL", totals)) {
                --totals;
            }
            EXPECT_EQ(pdf.barcodes(totals), (QStringList{"CODE-128:00042-001-0107", "QR-Code:" + invoice.uuid}))
                << where << ": on the page of the totals";
        }
    }
}

// An A5 invoice uses its sheet: a quantity keeps its unit on its line, the customer's box sits under the
// document's details, the headings keep to one line and the closing line goes beside the totals, so that with the
// company's details in the header (its tax number and registry included) an invoice of up to eight lines, its
// totals, tax table, payments, points and both codes fill one sheet, and nine lines take two whose second holds the
// totals with the codes. Nothing is set smaller for it, and no word lands on another.
TEST(PageDocument, AnA5InvoiceUsesItsSheet) {
    PrintTemplate tpl = PrintTemplate::defaults("a5");
    tpl.showQrCode = true;
    for (int count = 1; count <= 9; ++count) {
        const std::string where = std::to_string(count) + " lines";
        const ReceiptData invoice = DocumentSamples::sale(count, true);
        PdfProbe pdf(documentBuilder("fr").buildNow(invoice, tpl, sampleCompany(), {}));
        const int pages = pdf.pages();
        EXPECT_EQ(pages, count <= 8 ? 1 : 2) << where;
        // The pages are joined so that the checks below do not depend on which page a line or a
        // label falls on.
        QString text;
        for (int page = 1; page <= pages; ++page) {
            text += pdf.text(page);
        }
        for (const ReceiptLine& line : invoice.lines) {
            EXPECT_TRUE(text.contains(line.code)) << where << ": " << line.code.toStdString();
        }
        // A phrase is found only when its words stand together: a unit pushed to the next line
        // would put a line break between 1 and Unités, and the search would fail.
        for (const char* shown : {"1 Unités", "Prix unitaire", "TOTAL", "Solde de points", "Facture: FAC/2026/00042",
                                  "FACTURE N° FAC/2026/00042", "Société Al Amal SARL", "Téléphone: +212 537 11 22 33",
                                  "Registre du commerce: RC 424242"}) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << where << ": " << shown;
        }
        ASSERT_TRUE(pdf.find("TOTAL", pages)) << where << ": the totals on the last page";
        EXPECT_EQ(pdf.barcodes(pages), (QStringList{"CODE-128:00042-001-0107", "QR-Code:" + invoice.uuid})) << where;
        if (count != 9) {
            continue;
        }
        EXPECT_TRUE(text.contains(QString::fromUtf8("676,70 DH")));
        // The height of a word's box follows its font size, so it shows text that was set smaller
        // to fit.
        const auto height = [](const PdfProbe::Word& w) { return w.yMax - w.yMin; };
        const auto* code = pdf.find("EAU15");
        const auto* amount = pdf.find("159,80");
        ASSERT_TRUE(code && amount);
        EXPECT_NEAR(height(*amount), height(*code), 0.2) << "the amounts at the body's size";
        for (int page = 1; page <= pages; ++page) {
            const auto& words = pdf.words(page);
            for (size_t i = 0; i < words.size(); ++i) {
                const auto& a = words[i];
                EXPECT_GE(height(a), 8) << a.text.toStdString() << " is set smaller than the footer";
                // Starts after i, so a pair is compared once and no word is compared with itself.
                for (size_t j = i + 1; j < words.size(); ++j) {
                    const auto& b = words[j];
                    // The overlap on an axis is the smaller far edge minus the larger near edge,
                    // negative where there is a gap. Words at x 10 to 50 and 45 to 80 share 5
                    // points across; at y 100 to 110 and 112 to 122 they get -2 down, so they
                    // pass. A clash needs more than half a point on both axes, which lets boxes
                    // touch.
                    const double across = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
                    const double down = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
                    EXPECT_FALSE(across > 0.5 && down > 0.5) << a.text.toStdString() << " on " << b.text.toStdString();
                }
            }
        }
    }
}

TEST(PageDocument, OnePageQuotationOnA5) {
    auto b = documentBuilder("en");
    ReceiptData quotation = DocumentSamples::sale(2, false);
    // The sample is built as a sale and only its kind is changed, so the title, the note on prices
    // and the missing payments must follow from the kind.
    quotation.kind = "quotation";
    DocumentCompany company = sampleCompany();
    // The footer joins these fields to the company name with dashes. Emptied, they must leave no
    // dash behind: the last pattern allows only white space between the name and 1/1.
    company.vat.clear();
    company.registry.clear();
    company.website.clear();
    PdfProbe pdf(b.buildNow(quotation, PrintTemplate::defaults("a5"), company, {}));
    ASSERT_EQ(pdf.pages(), 1);
    EXPECT_EQ(pdf.pageSize(1), QSizeF(420, 595));
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains("QUOTATION"));
    EXPECT_TRUE(text.contains("Quotation - prices subject to confirmation"));
    EXPECT_FALSE(text.contains("Espèces")) << "no payments block on a quotation";
    EXPECT_TRUE(text.contains(QRegularExpression("Atlas Market\\s+1/1")));
}

TEST(PageDocument, TaxSwitchAndColumns) {
    const ReceiptData r = DocumentSamples::sale(3, false);
    const PrintTemplate a4 = PrintTemplate::defaults("a4");
    PdfProbe withTaxes(documentBuilder("en").buildNow(r, a4, sampleCompany(), {}));
    PdfProbe without(documentBuilder("en", false).buildNow(r, a4, sampleCompany(), {}));
    const QString on = withTaxes.text();
    const QString off = without.text();
    // A label must be in one document and absent from the other. The first check gives the second
    // its worth, since a misspelt label would be absent from both.
    for (const char* shown : {"Taxes", "Untaxed total", "Total taxes", "Base"}) {
        EXPECT_TRUE(on.contains(shown)) << shown;
        EXPECT_FALSE(off.contains(shown)) << shown;
    }
    EXPECT_TRUE(on.contains("10.00%"));
    EXPECT_TRUE(off.contains("TOTAL"));
}

TEST(PageDocument, ProductImagesAndBlankCells) {
    PrintTemplate a4 = PrintTemplate::defaults("a4");
    a4.showProductImages = true;
    const ReceiptData r = DocumentSamples::sale(3, false);
    ProductImages images;
    images[r.lines[0].productId] = DocumentSamples::productPng(1);
    images[r.lines[1].productId] = QByteArray("not an image");  // the line prints without its image
    // A camera photo is scaled down to the printed size before it goes into the document.
    QImage photo(3000, 2000, QImage::Format_RGB32);
    // Colours that change from pixel to pixel compress poorly. Unscaled, the photo is 3000 x 2000
    // x 3 bytes, or 18 MB, against the 400,000 bytes allowed below for the whole document with its
    // fonts.
    for (int y = 0; y < photo.height(); ++y) {
        // Format_RGB32 stores a pixel as one QRgb, which is what makes this cast valid.
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            row[x] = qRgb((x * 7919 + y * 104729) % 256, (x * y) % 256, (x ^ y) % 256);
        }
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "BMP");
    images[r.lines[2].productId] = bmp;
    const QByteArray bytes = documentBuilder("fr").buildNow(r, a4, sampleCompany(), images);
    EXPECT_LT(bytes.size(), 400'000) << bytes.size();
    PdfProbe pdf(bytes);
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_EQ(pdf.imageCount(), 2 + 2) << "two product images, the logo and its transparency mask";
    EXPECT_TRUE(pdf.text().contains("Café moulu 250 g"));
    // The description column starts after the 32-point image column.
    const auto* code = pdf.find("EAU15");
    ASSERT_TRUE(code);
    // The margin of 15 mm is 42.5 points; with the image column and 3 points more, the code starts
    // near 77.5.
    EXPECT_NEAR(code->xMin, 15 * 72 / 25.4 + 32 + 3, 1.5);
}

TEST(PageDocument, ArabicHeaderHalvesAndFooterChangeSides) {
    PdfProbe pdf(documentBuilder("ar").buildNow(DocumentSamples::sale(3, true), PrintTemplate::defaults("a4"),
                                                sampleCompany(), {}));
    const double middle = 595.0 / 2;
    const auto* company = pdf.find("Market");
    const auto* reference = pdf.find("00042-001-0107");
    const test::PdfProbe::Word* pageCount = nullptr;
    // The count is searched by its beginning, so the number of pages stays open. The pointer leads
    // into the probe's own word list and holds as long as pdf lives.
    for (const auto& w : pdf.words()) {
        if (w.text.startsWith("1/")) {
            pageCount = &w;
        }
    }
    ASSERT_TRUE(company && reference && pageCount);
    EXPECT_GT(company->xMin, middle);
    EXPECT_LT(reference->xMax, middle);
    EXPECT_NEAR(pageCount->xMin, 15 * 72 / 25.4, 1.5);
    // The table keeps its column order: the code column at the left.
    const auto* code = pdf.find("EAU15");
    ASSERT_TRUE(code);
    EXPECT_LT(code->xMin, 100);
}

}  // namespace
}  // namespace corvel
