/*
 * Checks that a product code is printed a single time whether or not the product name already
 * starts with it. The first test passes pairs of code and name straight to ProductCodeText. The
 * second gives a session report and a sale a name that carries its own code, builds the PDFs and
 * counts the code in the text PdfProbe reads back.
 */
#include <gtest/gtest.h>

#include "document_test_support.h"
#include "pdf_probe.h"
#include "printing/records/product_code_text.h"

namespace corvel {
namespace {

using test::documentBuilder;
using test::PdfProbe;
using test::sampleCompany;

TEST(ProductCodeText, TheCodeOnceWhateverTheNameHolds) {
    struct Case {
        const char* code;
        const char* name;
        const char* withCode;
        const char* nameAlone;  // beside a code column
    };
    // The code counts as already there when the name opens with it in brackets, followed by a
    // space or by nothing. P00001 does not match [P000010], because the bracket must close right
    // after the code, and [P000010]Biscuits, lacking the space, gets the code put in front again.
    // A name that is nothing but the code is kept as it is, so the name column is not left blank.
    const std::vector<Case> cases = {
        {"P000010", "[P000010] Biscuits léger 10", "[P000010] Biscuits léger 10", "Biscuits léger 10"},
        {"P000010", "Biscuits léger 10", "[P000010] Biscuits léger 10", "Biscuits léger 10"},
        {"P000010", "[Promo] Biscuits", "[P000010] [Promo] Biscuits", "[Promo] Biscuits"},
        {"P000010", "Biscuits [P000010]", "[P000010] Biscuits [P000010]", "Biscuits [P000010]"},
        {"P00001", "[P000010] Biscuits", "[P00001] [P000010] Biscuits", "[P000010] Biscuits"},
        {"P000010", "[P000010]Biscuits", "[P000010] [P000010]Biscuits", "[P000010]Biscuits"},
        {"P000010", "[P000010]", "[P000010]", "[P000010]"},
        {"", "[P000010] Biscuits", "[P000010] Biscuits", "[P000010] Biscuits"},
        {"سكر", "[سكر] سكر 2 كغ", "[سكر] سكر 2 كغ", "سكر 2 كغ"},
    };
    for (const Case& c : cases) {
        const QString code = QString::fromUtf8(c.code);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ProductCodeText::withCode(code, name), QString::fromUtf8(c.withCode)) << c.name;
        EXPECT_EQ(ProductCodeText::nameWithoutCode(code, name), QString::fromUtf8(c.nameAlone)) << c.name;
    }
}

// The server's line names begin with the code: the detailed session report, the A4 line table and the ticket
// each print it once.
TEST(ProductCodeText, DocumentsPrintTheServersCodeOnce) {
    // Counts substrings, so a code left inside the name is found as well as one in a column of its
    // own.
    const auto count = [](const QString& text, const QString& word) { return text.count(word); };
    const QString code = QStringLiteral("P000010");
    const QString name = QStringLiteral("[P000010] Biscuits léger 10");

    Json report = DocumentSamples::sessionReport(false);
    report["products_sold"][0]["code"] = code.toStdString();
    report["products_sold"][0]["name"] = name.toStdString();
    const QString x = PdfProbe(documentBuilder("fr").buildSessionReportNow(report, PrintTemplate::defaults("thermal"),
                                                                           sampleCompany()))
                          .text();
    EXPECT_EQ(count(x, code), 1) << x.toStdString();

    ReceiptData sale = DocumentSamples::sale(1, false);
    sale.lines[0].code = code;
    sale.lines[0].name = name;
    PrintTemplate a4 = PrintTemplate::defaults("a4");
    a4.showProductCode = true;
    PrintTemplate roll = PrintTemplate::defaults("thermal");
    roll.showProductCode = true;
    for (const PrintTemplate& tpl : {a4, roll}) {
        const QString text = PdfProbe(documentBuilder("fr").buildNow(sale, tpl, sampleCompany(), {})).text();
        EXPECT_EQ(count(text, code), 1) << tpl.docType.toStdString() << ": " << text.toStdString();
        // A single code would also be counted if it had replaced the name, so the name is looked
        // for too.
        EXPECT_TRUE(text.contains(QStringLiteral("Biscuits léger 10"))) << tpl.docType.toStdString();
    }
}

}  // namespace
}  // namespace corvel
