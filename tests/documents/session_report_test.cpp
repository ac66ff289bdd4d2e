/*
 * Builds session reports as PDFs, reads their text back and checks which rows, headings and
 * amounts a till user would see. The tests start from sample report JSON and change or remove
 * single fields, so that a difference in the text comes from that field. The text checks go
 * through one helper that prints on the thermal template. The alignment test works on word boxes
 * instead: it turns each box into a baseline and compares amounts with their labels. Reports whose
 * structure cannot be read must end in an exception with the code PDF_FAILED.
 */
#include <gtest/gtest.h>

#include <QRawFont>
#include <QRegularExpression>
#include <cmath>

#include "core/app_exception.h"
#include "document_test_support.h"
#include "pdf_probe.h"

namespace corvel {
namespace {

using test::documentBuilder;
using test::PdfProbe;
using test::sampleCompany;

// The page check does not stop the test, so the text is returned even when the report spills onto
// a second page, and the caller's own checks still run.
QString reportText(const Json& report, bool showTaxes = true, const QString& lang = "en") {
    auto b = documentBuilder(lang, showTaxes);
    PdfProbe pdf(b.buildSessionReportNow(report, PrintTemplate::defaults("thermal"), sampleCompany()));
    EXPECT_EQ(pdf.pages(), 1);
    return pdf.text();
}

// One character of the Arabic block is enough, so a word mixing Arabic with digits counts as
// Arabic, while digits and Latin punctuation alone do not.
bool hasArabic(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

// Where the baseline of a word lies: the PDF reader boxes a word from its font's ascent above the baseline to its
// descent below, so the baseline divides the box as the font's ascent divides its height.
double baselineOf(const PdfProbe::Word& word) {
    // The share is a ratio, so the size of 1000 cancels out. With an ascent of 800 and a descent
    // of 200 it is 0.8, and a box from 10 to 20 has its baseline at 18, y growing downwards.
    static const auto share = [](const QByteArray& font) {
        const QRawFont raw(font, 1000);
        return raw.ascent() / (raw.ascent() + raw.descent());
    };
    // Loaded once for all calls, and declared before the two shares because their initialisers
    // read it.
    static const PdfFontData fonts = DocumentService::loadFonts();
    static const double latin = share(fonts.latinRegular);
    static const double arabic = share(fonts.arabicRegular);
    return word.yMin + (word.yMax - word.yMin) * (hasArabic(word.text) ? arabic : latin);
}

// Every amount of a row stands on its label's baseline, whatever the scripts of the two.
void expectAmountsOnTheirLabels(const PdfProbe& pdf, const std::string& where) {
    // The whole word must match: "-12,50" does, "12.50" or a word with a currency attached does
    // not.
    static const QRegularExpression amount(QStringLiteral("^-?\\d+,\\d\\d$"));
    int rows = 0;
    for (const PdfProbe::Word& value : pdf.words(1)) {
        if (!amount.match(value.text).hasMatch()) {
            continue;
        }
        // The label is the nearest Arabic word on the start side (right) of the amount's row.
        const PdfProbe::Word* label = nullptr;
        // Nearest means the smallest difference between baselines, not the horizontal distance; of
        // two equally near words the first one read is kept.
        for (const PdfProbe::Word& w : pdf.words(1)) {
            if (hasArabic(w.text) && w.xMin > value.xMax &&
                (!label ||
                 std::abs(baselineOf(w) - baselineOf(value)) < std::abs(baselineOf(*label) - baselineOf(value)))) {
                label = &w;
            }
        }
        // Pairing is looser than the check below, so that a misplaced amount is still caught: one
        // 3 units off its label is paired and fails, one 10 units off is taken as having no label.
        if (!label || std::abs(baselineOf(*label) - baselineOf(value)) > 8) {
            continue;  // a row labelled in Latin letters, or an amount without a label
        }
        ++rows;
        EXPECT_NEAR(baselineOf(value), baselineOf(*label), 0.6)
            << where << ": " << value.text.toStdString() << " beside " << label->text.toStdString();
    }
    // Without a minimum of pairs, a document in which no amount found its label would pass.
    EXPECT_GE(rows, 4) << where;
}

TEST(SessionReport, ArabicAmountsStandOnTheirLabelsBaseline) {
    const PrintTemplate roll = PrintTemplate::defaults("thermal");
    auto b = documentBuilder("ar");
    expectAmountsOnTheirLabels(
        PdfProbe(b.buildSessionReportNow(DocumentSamples::sessionReport(true), roll, sampleCompany())), "Z report");
    expectAmountsOnTheirLabels(
        PdfProbe(b.buildNow(DocumentService::sample(DocumentSamples::bootstrap()), roll, sampleCompany(), {})),
        "receipt");
    expectAmountsOnTheirLabels(
        PdfProbe(b.buildNow(DocumentSamples::sale(3, true), PrintTemplate::defaults("a4"), sampleCompany(), {})),
        "A4 invoice");
}

TEST(SessionReport, XAndZReports) {
    const QString x = reportText(DocumentSamples::sessionReport(false));
    EXPECT_TRUE(x.contains("X REPORT (session in progress)"));
    EXPECT_TRUE(x.contains("in progress"));
    EXPECT_TRUE(x.contains("Espèces (41)"));
    // The thousands separator may be read back as a space or as a comma; both are accepted.
    EXPECT_TRUE(x.contains("4 780.45 DH") || x.contains("4,780.45 DH"));
    // The net and the cash rounding make what was collected.
    EXPECT_TRUE(x.contains(QRegularExpression(QStringLiteral("Cash rounding\\s+-0\\.15 DH")))) << x.toStdString();
    // 4780.45 net with a rounding of -0.15 gives 4780.30.
    EXPECT_TRUE(x.contains("4 780.30 DH") || x.contains("4,780.30 DH")) << x.toStdString();
    EXPECT_TRUE(x.contains("Expected cash"));
    EXPECT_FALSE(x.contains("Counted cash")) << "an X report never shows counted cash";
    EXPECT_FALSE(x.contains("Difference"));
    EXPECT_TRUE(x.contains("PRODUCTS SOLD"));
    EXPECT_TRUE(x.contains("PRODUCTS RETURNED"));
    EXPECT_TRUE(x.contains("[EAU15] Eau minérale 1,5 L"));

    Json closed = DocumentSamples::sessionReport(true);
    // Only the counted amount is removed; the rest of the cash block stays, so the difference row
    // must still print below.
    closed["cash"].erase("counted");
    closed["details"] = "true";  // not a boolean: a summary
    // Built without taxes: the untaxed total must go while the net total stays.
    const QString z = reportText(closed, false);
    EXPECT_TRUE(z.contains("Z REPORT (closing)"));
    EXPECT_TRUE(z.contains("14/12/2026 19:00")) << "closing time in local time";
    // The closing report is whole: a summary leaves out the products' detail, nothing else.
    EXPECT_TRUE(z.simplified().contains("Summary, without the products' detail")) << z.toStdString();
    EXPECT_FALSE(z.contains("Partial", Qt::CaseInsensitive));
    const QString zFr = reportText(closed, false, "fr");
    EXPECT_TRUE(zFr.contains(QString::fromUtf8("RAPPORT Z (clôture)"))) << zFr.toStdString();
    EXPECT_FALSE(zFr.contains("partiel", Qt::CaseInsensitive));
    EXPECT_FALSE(z.contains("PRODUCTS SOLD"));
    EXPECT_FALSE(z.contains("Counted cash")) << "left out when not a number";
    EXPECT_TRUE(z.contains("Difference"));
    EXPECT_FALSE(z.contains("Untaxed total"));
    EXPECT_TRUE(z.contains("Net total"));
}

TEST(SessionReport, OptionalRowsAndOfflineBox) {
    Json r = DocumentSamples::sessionReport(false);
    r["refund_count"] = 0;
    r["refunds_total"] = 0;
    // 0.004 rounds to 0.00, so the row must be left out just as for an exact zero.
    r["rounding_total"] = 0.004;  // nothing to the cent
    r["cash"]["control"] = false;
    // The entry has no count, which prints as 0 rather than failing the report.
    r["payments"] = Json::parse(R"([{"name": "Chèque", "amount": 12.5}])");
    r["offline"] = true;
    r["provisional_count"] = 0;
    const QString text = reportText(r);
    EXPECT_FALSE(text.contains("Refunds"));
    EXPECT_FALSE(text.contains("Cash rounding"));
    // The line break ties the match to a line ending in the capitals of the heading; the search is
    // case-sensitive, so "Cash" in other rows does not count.
    EXPECT_FALSE(text.contains("CASH\n"));
    EXPECT_TRUE(text.contains("Chèque (0)"));
    EXPECT_TRUE(text.contains("PROVISIONAL – OFFLINE"));
    // The offline box stays with a provisional count of 0; only the sentence about unsent sales
    // goes.
    EXPECT_FALSE(text.contains("not yet sent"));
}

TEST(SessionReport, LocalReportFromTheJournalPrints) {
    for (const QString lang : {"fr", "ar"}) {
        const QString text = reportText(DocumentSamples::localSessionReport(true), true, lang);
        // The reference must read back unbroken in both languages, including inside the
        // right-to-left document.
        EXPECT_TRUE(text.contains("Caisse 1/00042")) << lang.toStdString();
        if (lang == "fr") {
            EXPECT_TRUE(text.contains("RAPPORT X (session en cours)"));
            EXPECT_TRUE(text.contains("3 vente(s) pas encore envoyée(s) à Odoo."));
        }
    }
}

TEST(SessionReport, UnreadableReportsFail) {
    // Each report is the valid sample with a single defect, so one defect alone must be enough to
    // fail it.
    Json noCurrency = DocumentSamples::sessionReport(false);
    noCurrency.erase("currency");
    Json paymentsNotList = DocumentSamples::sessionReport(false);
    paymentsNotList["payments"] = Json::object();
    Json entryNotObject = DocumentSamples::sessionReport(false);
    // The bad entry comes after the sample's valid ones: a list that starts well must still be
    // refused.
    entryNotObject["products_sold"].push_back(3);
    Json codeNotText = DocumentSamples::sessionReport(false);
    codeNotText["products_sold"][0]["code"] = 12;
    for (const Json& bad : {noCurrency, paymentsNotList, entryNotObject, codeNotText}) {
        auto b = documentBuilder("en");
        try {
            b.buildSessionReportNow(bad, PrintTemplate::defaults("thermal"), sampleCompany());
            // Records the failure without leaving the loop, so the remaining reports are still
            // tried.
            ADD_FAILURE() << "expected PDF_FAILED";
        } catch (const AppException& e) {
            EXPECT_EQ(e.code(), "PDF_FAILED");
        }
    }
    Json cashNotObject = DocumentSamples::sessionReport(false);
    cashNotObject["cash"] = 5;  // counts as no cash block
    // Unlike the defects above, this one must not throw: the report still prints on one page, only
    // without its cash rows.
    EXPECT_FALSE(reportText(cashNotObject).contains("Expected cash"));
}

}  // namespace
}  // namespace corvel
