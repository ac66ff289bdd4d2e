#include <gtest/gtest.h>

#include <QRegularExpression>

#include "document_test_support.h"
#include "l10n/s.h"
#include "pdf_probe.h"
#include "printing/documents/label_fit_check.h"
#include "printing/documents/label_pdf_builder.h"

namespace corvel {
namespace {

using test::PdfProbe;

const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 30));

QByteArray labels(const std::vector<LabelItem>& items, const LabelSettings& settings, const QString& lang = "fr",
                  CurrencyInfo currency = DocumentSamples::bootstrap().currency()) {
    LabelPdfBuilder builder(DocumentService::loadFonts(), currency, lang, "Atlas Market");
    return builder.buildNow(items, settings, kNow);
}

LabelItem item(const QString& name, double price, const QString& barcode = {}, int count = 1) {
    return LabelItem{name, price, barcode, "REF-" + name, "kg", count};
}

TEST(LabelLayout, SymbologyRules) {
    struct Case {
        const char* code;
        const char* type;
        Symbology expected;
    };
    const Case cases[] = {
        {"6111234567895", "auto", Symbology::ean13},   {"6111234567890", "auto", Symbology::code128},
        {"40123455", "auto", Symbology::ean8},         {"036000291452", "auto", Symbology::upca},
        {"0123456789", "auto", Symbology::code128},    {"611123456789", "ean13", Symbology::ean13},
        {"611123456789", "auto", Symbology::code128},  // 12 digits without a valid UPC-A check digit
        {"ABC123", "ean13", Symbology::code128},       {"ABC123", "qr", Symbology::qr},
        {"4012345", "ean8", Symbology::ean8},          {"6111234567895", "code128", Symbology::code128},
        {"٦١١١٢٣٤٥٦٧٨٩٠", "auto", Symbology::code128},  // Arabic-Indic digits are not ASCII digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LabelPdfBuilder::barcodeFor(QString::fromUtf8(c.code), c.type), c.expected)
            << c.code << " " << c.type;
    }
}

// What the label dialog and the labels tab tell before printing: which labels would not print readably, and the
// offered size or the single setting that would print them. Such a label, printed anyway, keeps its name and
// leaves out the code rather than print one that does not scan.
TEST(LabelLayout, LabelsThatWouldNotPrintReadablyAreToldWithWhatWouldDo) {
    LabelFitCheck check(
        LabelPdfBuilder(DocumentService::loadFonts(), DocumentSamples::bootstrap().currency(), "en", "Atlas Market"));
    const std::vector<LabelItem> items{item("Sel", 3, "6111234567895"), item("Riz long", 9.5, "SKU-0042-XL")};
    const auto tr = [](const QString& key, const TextParams& params) { return S(QStringLiteral("en")).t(key, params); };

    LabelSettings bigQr;  // 38 x 25, the default roll label
    bigQr.bigPrice = true;
    bigQr.barcodeType = "qr";
    const LabelFitCheck::Verdict qr = check.check({items[0]}, bigQr, kNow);
    EXPECT_EQ(qr.products, std::vector<QString>{"Sel"});
    // Three dots a module make the QR code about 11 mm high with its quiet zones: under the big price it needs
    // a label 40 mm high.
    ASSERT_TRUE(qr.size.has_value());
    EXPECT_EQ(qr.size->width, 58);
    EXPECT_EQ(qr.size->height, 40);
    EXPECT_EQ(qr.changes, std::vector<QString>{"labels.fix_auto"});
    const QString text = LabelFitCheck::text(qr, tr);
    EXPECT_TRUE(text.contains("Sel") && text.contains("58×40") && text.contains("automatic barcode"))
        << text.toStdString();
    PdfProbe printed(labels({items[0]}, bigQr));
    EXPECT_NE(printed.find("SEL"), nullptr);
    EXPECT_TRUE(printed.barcodes(1, 203).isEmpty());

    LabelSettings code128;
    code128.barcodeType = "code128";
    const LabelFitCheck::Verdict alphanumeric = check.check(items, code128, kNow);
    EXPECT_EQ(alphanumeric.products, std::vector<QString>{"Riz long"});
    ASSERT_TRUE(alphanumeric.size.has_value());
    EXPECT_EQ(alphanumeric.size->width, 50);
    EXPECT_EQ(alphanumeric.size->height, 25);
    EXPECT_TRUE(alphanumeric.changes.empty()) << "a QR code does not fit 38 x 25 either";

    EXPECT_TRUE(check.check({items[0]}, LabelSettings{}, kNow).fits());
    EXPECT_TRUE(LabelFitCheck::text(check.check({items[0]}, LabelSettings{}, kNow), tr).isEmpty());
}

// The check lays a label out with the fonts it prints with: a name in Arabic letters takes the Arabic font's
// taller lines, which under the big price on the smallest roll label leave its code no room. Whatever the
// label gets, the check tells exactly when the print leaves the code out, and the size it offers prints it.
TEST(LabelLayout, TheCheckTellsWhatThePrintLeavesOut) {
    LabelSettings s;  // 38 x 25 on the roll
    s.bigPrice = true;
    const LabelItem honey{"عسل بلدي 4", 168.59, "6110000000048", "P000004", "Unité(s)", 1};
    const auto builder = [] {
        return LabelPdfBuilder(DocumentService::loadFonts(), DocumentSamples::bootstrap().currency(), "fr",
                               "Atlas Market");
    };
    const LabelFitCheck::Verdict verdict = LabelFitCheck(builder()).check({honey}, s, kNow);
    const bool printed = PdfProbe(labels({honey}, s)).text().contains(honey.barcode);
    EXPECT_EQ(verdict.fits(), printed) << (printed ? "prints its code" : "prints no code");
    if (verdict.size) {
        s.width = verdict.size->width;
        s.height = verdict.size->height;
        EXPECT_TRUE(PdfProbe(labels({honey}, s)).text().contains(honey.barcode))
            << "offered " << s.width << "x" << s.height;
    }
}

TEST(LabelLayout, EveryBarcodeScans) {
    LabelSettings s;
    s.width = 60;
    s.height = 40;
    s.showName = false;
    s.showPrice = false;
    const std::vector<LabelItem> items{item("a", 1, "6111234567895"), item("b", 1, "40123455"),
                                       item("c", 1, "036000291452"), item("d", 1, "SKU-42/x")};
    PdfProbe pdf(labels(items, s));
    ASSERT_EQ(pdf.pages(), 4);
    EXPECT_EQ(pdf.barcodes(1, 600), QStringList{"EAN-13:6111234567895"});
    EXPECT_EQ(pdf.barcodes(2, 600), QStringList{"EAN-8:40123455"});
    const QStringList upc = pdf.barcodes(3, 600);
    ASSERT_EQ(upc.size(), 1);
    EXPECT_TRUE(upc[0] == "UPC-A:036000291452" || upc[0] == "EAN-13:0036000291452") << upc[0].toStdString();
    EXPECT_EQ(pdf.barcodes(4, 600), QStringList{"CODE-128:SKU-42/x"});
    s.barcodeType = "qr";
    PdfProbe qr(labels({item("e", 1, "6111234567890")}, s));
    EXPECT_EQ(qr.barcodes(1, 600), QStringList{"QR-Code:6111234567890"});
}

// Every label size offered, on sheets and on rolls, with names of one, two and three lines: each barcode decodes
// from the page rendered at the printer's resolution, because the name gives way (smaller, then cut with an
// ellipsis) instead of the barcode.
TEST(LabelLayout, EveryOfferedSizeScansWhateverTheName) {
    const std::vector<LabelItem> items{
        item("Sel", 3, "6111000000014"),
        item("Lessive liquide 3 L - Édition familiale", 89.9, "6111000000021"),
        item("Lessive liquide concentrée 3 L - Édition familiale au savon de Marseille, fleurs d'oranger et "
             "lavande de Provence, flacon recyclable avec bouchon doseur",
             129.5, "6111000000038"),
    };
    const QStringList expected{"EAN-13:6111000000014", "EAN-13:6111000000021", "EAN-13:6111000000038"};
    for (const LabelSettings::Size& size : LabelSettings::sizePresets) {
        const std::string where = std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        LabelSettings s;
        s.width = size.width;
        s.height = size.height;
        s.border = true;
        s.showDate = true;  // one more line under the codes, as on the shop's sample sheet

        s.paper = LabelSettings::paperSheet;
        PdfProbe sheet(labels(items, s));
        QStringList decoded;
        for (int page = 1; page <= sheet.pages(); ++page) {
            decoded += sheet.barcodes(page, int(LabelSettings::sheetDotsPerInch));
        }
        decoded.sort();
        EXPECT_EQ(decoded, expected) << where << " sheet";

        s.paper = LabelSettings::paperRoll;
        PdfProbe roll(labels(items, s));
        ASSERT_EQ(roll.pages(), 3) << where;
        for (int page = 1; page <= 3; ++page) {
            EXPECT_EQ(roll.barcodes(page, int(LabelSettings::rollDotsPerInch)), QStringList{expected[page - 1]})
                << where << " roll, name " << page;
            const QString text = roll.text(page);
            EXPECT_TRUE(text.contains(page == 1 ? "SEL" : "LESSIVE")) << where << " name kept: " << text.toStdString();
        }
        EXPECT_TRUE(roll.text(3).contains("...")) << where << " a name too long is cut with an ellipsis";
    }
}

TEST(LabelLayout, CountsSheetsAndRotation) {
    LabelSettings roll;
    roll.rotate = true;
    PdfProbe rolled(labels({item("A", 1, {}, 3), item("B", 1, {}, 0)}, roll));
    ASSERT_EQ(rolled.pages(), 3);
    // 25 × 38 mm in whole dots of the 203 dpi label printer: 200 × 304.
    EXPECT_NEAR(rolled.pageSize(1).width(), 200 * 72 / 203.0, 0.01);
    EXPECT_NEAR(rolled.pageSize(1).height(), 304 * 72 / 203.0, 0.01);
    EXPECT_EQ(rolled.text().count("REF-A"), 0) << "reference off by default";
    EXPECT_EQ(rolled.text().count("A\n"), 3);

    LabelSettings sheet;
    sheet.paper = "sheet";
    std::vector<LabelItem> many;
    for (int i = 1; i <= 45; ++i) {
        many.push_back(item(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), i));
    }
    PdfProbe sheets(labels(many, sheet));
    ASSERT_EQ(sheets.pages(), 2);
    // A4 in whole dots of a 300 dpi office printer: 2480 × 3508.
    EXPECT_NEAR(sheets.pageSize(1).width(), 2480 * 72 / 300.0, 0.01);
    EXPECT_NEAR(sheets.pageSize(1).height(), 3508 * 72 / 300.0, 0.01);
    const QRegularExpression name("\\bP\\d\\d\\b");
    EXPECT_EQ(sheets.text(1).count(name), 40);
    EXPECT_EQ(sheets.text(2).count(name), 5);
    // Left to right, then downwards: P02 right of P01, P05 under P01.
    const auto* p1 = sheets.find("P01");
    const auto* p2 = sheets.find("P02");
    const auto* p5 = sheets.find("P05");
    ASSERT_TRUE(p1 && p2 && p5);
    EXPECT_GT(p2->xMin, p1->xMax);
    EXPECT_NEAR(p5->xMin, p1->xMin, 1);
    EXPECT_GT(p5->yMin, p1->yMax);

    PdfProbe none(labels({}, roll));
    EXPECT_EQ(none.pages(), 1);
    EXPECT_NEAR(none.pageSize(1).width(), 304 * 72 / 203.0, 0.01);
    EXPECT_NEAR(none.pageSize(1).height(), 200 * 72 / 203.0, 0.01);
}

TEST(LabelLayout, PriceTextSplitAndFormats) {
    LabelSettings s;
    s.width = 60;
    s.showDate = true;
    const QString fr = PdfProbe(labels({item("Huile", 1234.5)}, s)).text();
    EXPECT_TRUE(fr.contains("1 234,50 DH") || fr.contains("1 234 ,50 DH")) << fr.toStdString();
    EXPECT_TRUE(fr.contains("14/12/2026"));
    const QString en = PdfProbe(labels({item("Oil", 1234.5)}, s, "en")).text();
    EXPECT_TRUE(en.contains("1,234.50 DH") || en.contains("1,234 .50 DH")) << en.toStdString();

    s.format = "barcode";
    EXPECT_FALSE(PdfProbe(labels({item("Oil", 1234.5)}, s, "en")).text().contains("1,234"));

    // The date of a label without barcode sits at the bottom edge (25 mm label, 1.5 mm padding).
    s.format = "shelf";
    s.width = 38;
    PdfProbe bottom(labels({item("Sel", 3)}, s));
    const auto* date = bottom.find("14/12/2026");
    ASSERT_TRUE(date);
    EXPECT_NEAR(date->yMax, (25 - 1.5) * 72 / 25.4, 2.5);

    // A currency in Arabic letters comes from the Arabic fonts; the digits keep the document fonts.
    CurrencyInfo dirham = DocumentSamples::bootstrap().currency();
    dirham.symbol = "د.م.";
    PdfProbe arabic(labels({item("Sel", 3)}, s, "fr", dirham));
    EXPECT_EQ(arabic.embeddedFonts(), (QStringList{"NotoSans-Bold", "NotoSans-Regular", "NotoSansArabic-Bold"}));
}

}  // namespace
}  // namespace corvel
