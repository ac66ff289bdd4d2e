#include <gtest/gtest.h>

#include "pdf_probe.h"
#include "printing/document_service.h"
#include "printing/documents/pdf_document_builder.h"
#include "printing/layout/column_box.h"
#include "printing/layout/page_plan.h"
#include "printing/layout/run_row.h"
#include "printing/layout/text_block.h"

namespace corvel {
namespace {

const QString kLatin = QStringLiteral("Noto Sans");
const QString kArabic = QStringLiteral("Noto Sans Arabic");

PdfDocumentBuilder builder(const QString& lang) {
    PdfDocumentBuilder b(true, DocumentService::loadFonts(), {}, lang);
    b.fontTheme();
    return b;
}

// What one text became: runs (text, right-to-left, first family) or a single text.
struct Laid {
    std::vector<std::tuple<QString, bool, QString>> runs;
    Qt::Alignment align;
};

Laid describe(const ElementPtr& e) {
    Laid laid;
    auto one = [](const TextBlock& t) {
        return std::tuple<QString, bool, QString>{QString(t.text()).remove(QChar(0x2066)).remove(QChar(0x2069)),
                                                  t.direction() == Qt::RightToLeft, t.style().families.value(0)};
    };
    if (auto* lines = dynamic_cast<const ColumnBox*>(e.get())) {
        for (const auto& line : lines->children()) {
            const Laid one = describe(line);
            laid.runs.insert(laid.runs.end(), one.runs.begin(), one.runs.end());
            laid.align = one.align;
        }
    } else if (auto* row = dynamic_cast<const RunRow*>(e.get())) {
        for (const auto& run : row->runs()) {
            laid.runs.push_back(one(dynamic_cast<const TextBlock&>(*run)));
        }
        laid.align = row->alignment();
    } else {
        const auto& t = dynamic_cast<const TextBlock&>(*e);
        laid.runs.push_back(one(t));
        laid.align = t.alignment();
    }
    return laid;
}

TEST(TextRuns, ScriptsAreCutIntoRunsOfOneDirection) {
    struct Case {
        QString lang, text;
        std::vector<std::tuple<QString, bool, QString>> runs;
        Qt::Alignment align;
    };
    const Case cases[] = {
        // Arabic name and a Latin brand: two runs, each in its own font and direction.
        {"fr", "زيت الزيتون Atlas", {{"زيت الزيتون", true, kArabic}, {"Atlas", false, kLatin}}, Qt::AlignLeft},
        // A number joins the run before it; 2x and 33cl hold a Latin letter. A dash between the two scripts takes
        // the document's direction: at the start of the Latin run in French, at the end of the Arabic one in Arabic.
        {"fr", "حليب 2 - Lait 33cl", {{"حليب 2", true, kArabic}, {"- Lait 33cl", false, kLatin}}, Qt::AlignLeft},
        {"ar", "حليب 2 - Lait 33cl", {{"حليب 2 -", true, kArabic}, {"Lait 33cl", false, kLatin}}, Qt::AlignRight},
        // The greeting of a shop: the dash stays between the French and the Arabic in an Arabic document.
        {"ar",
         "Bienvenue chez Corvel - مرحبا بكم",
         {{"Bienvenue chez Corvel", false, kLatin}, {"- مرحبا بكم", true, kArabic}},
         Qt::AlignRight},
        {"fr",
         "Bienvenue chez Corvel - مرحبا بكم",
         {{"Bienvenue chez Corvel -", false, kLatin}, {"مرحبا بكم", true, kArabic}},
         Qt::AlignLeft},
        {"ar", "Caisse 1/0109 الطلب", {{"Caisse 1/0109", false, kLatin}, {"الطلب", true, kArabic}}, Qt::AlignRight},
        // A neutral first word is Latin in a French document, Arabic in an Arabic one.
        {"fr", "2 قهوة Café", {{"2", false, kLatin}, {"قهوة", true, kArabic}, {"Café", false, kLatin}}, Qt::AlignLeft},
        {"ar", "2 قهوة Café", {{"2 قهوة", true, kArabic}, {"Café", false, kLatin}}, Qt::AlignRight},
        // Blanks in a row count as one.
        {"en",
         "Tea    شاي   box",
         {{"Tea", false, kLatin}, {"شاي", true, kArabic}, {"box", false, kLatin}},
         Qt::AlignLeft},
        // Arabic with digits but no Latin letter: one right-to-left text in the Arabic font.
        {"fr", "سكر 2 كغ", {{"سكر 2 كغ", true, kArabic}}, Qt::AlignLeft},
        // Each line of a text on its own, so a line reads the same with or without the next.
        {"en", "قهوة\nCoffee", {{"قهوة", true, kArabic}, {"Coffee", false, kLatin}}, Qt::AlignLeft},
        {"fr",
         "سكر 2 كغ SUC2\nSans sac",
         {{"سكر 2 كغ", true, kArabic}, {"SUC2", false, kLatin}, {"Sans sac", false, kLatin}},
         Qt::AlignLeft},
        // Latin text in an Arabic document: left to right, aligned right, the Latin font first.
        {"ar", "Total 12,00", {{"Total 12,00", false, kLatin}}, Qt::AlignRight},
        {"fr", "Total 12,00", {{"Total 12,00", false, kLatin}}, Qt::AlignLeft},
    };
    for (const Case& c : cases) {
        const auto b = builder(c.lang);
        const Laid laid = describe(b.pdfText(c.text, b.style(10)));
        EXPECT_EQ(laid.runs, c.runs) << c.lang.toStdString() << " " << c.text.toStdString();
        EXPECT_EQ(laid.align, c.align) << c.text.toStdString();
    }
}

TEST(TextRuns, GivenAlignmentWinsAndGapIsAThirdOfTheSize) {
    const auto b = builder("ar");
    auto row = std::dynamic_pointer_cast<const RunRow>(b.pdfText("قهوة Café", b.style(10), Qt::AlignHCenter));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->alignment(), Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(row->gap(), 3);
}

TEST(TextRuns, BeforeTheThemeArabicKeepsTheGivenStyle) {
    PdfDocumentBuilder b(true, DocumentService::loadFonts(), {}, "fr");
    TextStyle given;
    given.families = QStringList{"Given"};
    EXPECT_EQ(b.arabicStyle(given).families, given.families);
}

// The same texts read back from a PDF: the order of the runs on the line and the alignment.
TEST(TextRuns, RunsAndAlignmentOnThePage) {
    const auto ar = builder("ar");
    const auto fr = builder("fr");
    const std::vector<ElementPtr> lines{
        ar.pdfText("زيت Atlas", ar.style(10)),    fr.pdfText("زيت Atlas", fr.style(10)),
        ar.pdfText("Total", ar.style(10)),        ar.pdfText("الهاتف: +212 522 00 00 00", ar.style(10)),
        ar.pdfText("سكر\n-10,00%", ar.style(10)),
    };
    const double width = 300;
    test::PdfProbe pdf(PagePlan::roll(width, {10, 10, 10, 10}, std::make_shared<ColumnBox>(lines)).write("t", "a"));
    const auto words = pdf.words();
    ASSERT_GE(words.size(), 10u);

    // Arabic document: the Arabic run first, at the right; French document: at the left.
    const auto* zeitAr = &words[0];
    const auto* atlasAr = &words[1];
    if (zeitAr->text == "Atlas") {
        std::swap(zeitAr, atlasAr);
    }
    EXPECT_GT(zeitAr->xMin, atlasAr->xMax);
    EXPECT_NEAR(zeitAr->xMax, width - 10, 1.5);
    EXPECT_NEAR(atlasAr->xMax + 3, zeitAr->xMin, 1.5);  // gap of 0.3 × 10 points
    const auto line2 = std::vector<test::PdfProbe::Word>(words.begin() + 2, words.begin() + 4);
    const auto& latin2 = line2[0].text == "Atlas" ? line2[0] : line2[1];
    const auto& arabic2 = line2[0].text == "Atlas" ? line2[1] : line2[0];
    EXPECT_LT(arabic2.xMax, latin2.xMin);
    EXPECT_NEAR(arabic2.xMin, 10, 1.5);
    // Latin text in an Arabic document is aligned right.
    const auto* total = pdf.find("Total");
    ASSERT_TRUE(total);
    EXPECT_NEAR(total->xMax, width - 10, 1.5);
    // A grouped number keeps its groups in reading order inside right-to-left text.
    const auto* plus = pdf.find("+212");
    const auto* next = pdf.find("522");
    ASSERT_TRUE(plus && next);
    EXPECT_LT(plus->xMax, next->xMin);
    EXPECT_TRUE(pdf.find("-10,00%")) << "the sign stays before the number";
    EXPECT_EQ(pdf.embeddedFonts(), (QStringList{"NotoSans-Regular", "NotoSansArabic-Regular"}));
}

}  // namespace
}  // namespace corvel
