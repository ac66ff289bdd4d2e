#include <gtest/gtest.h>

#include <map>

#include "core/fmt.h"
#include "document_test_support.h"
#include "pdf_probe.h"
#include "printing/documents/document_parts.h"

namespace corvel {
namespace {

using test::documentBuilder;
using test::PdfProbe;
using test::sampleCompany;

// The words a number is printed as: its groups, which the reader sees apart.
QStringList groups(const QString& number) {
    return number.normalized(QString::NormalizationForm_KC).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Two words drawn over one another on one line: what a cashier would read as one garbled number.
void expectNoOverlap(const std::vector<PdfProbe::Word>& words, const std::string& where) {
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t j = i + 1; j < words.size(); ++j) {
            const PdfProbe::Word& a = words[i];
            const PdfProbe::Word& b = words[j];
            const double high = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
            const double wide = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
            const double shorter = std::min(a.yMax - a.yMin, b.yMax - b.yMin);
            EXPECT_FALSE(high > shorter / 2 && wide > 0.5)
                << where << ": \"" << a.text.toStdString() << "\" over \"" << b.text.toStdString() << "\"";
        }
    }
}

TEST(ReceiptColumns, AmountsUpToTenMillionNeverOverlapAndHeadersKeepTheirWords) {
    struct Layout {
        const char* name;
        QString docType;
        double paperMm;
        QString rollLayout;
    };
    const Layout layouts[] = {
        {"58 mm", PrintTemplate::thermal, 58, PrintTemplate::layoutNormal},
        {"58 mm table", PrintTemplate::thermal, 58, PrintTemplate::layoutTable},
        {"80 mm", PrintTemplate::thermal, 80, PrintTemplate::layoutNormal},
        {"80 mm table", PrintTemplate::thermal, 80, PrintTemplate::layoutTable},
        {"A5", PrintTemplate::a5, 0, PrintTemplate::layoutNormal},
        {"A4", PrintTemplate::a4, 0, PrintTemplate::layoutNormal},
    };
    const ReceiptData sale = DocumentSamples::wideAmountsSale();
    ASSERT_EQ(Fmt::number("fr", sale.lines.front().priceUnit), "0,01");
    ASSERT_EQ(Fmt::number("fr", sale.lines.back().subtotalIncl), "9\u202F999\u202F999,99");
    for (const QString lang : {"fr", "ar"}) {
        for (const Layout& layout : layouts) {
            const std::string where = std::string(layout.name) + " " + lang.toStdString();
            PrintTemplate tpl = PrintTemplate::defaults(layout.docType);
            if (layout.paperMm > 0) {
                tpl.paperWidthMm = layout.paperMm;
            }
            tpl.rollLayout = layout.rollLayout;
            tpl.showProductCode = true;
            auto b = documentBuilder(lang);
            const PdfProbe pdf(b.buildNow(sale, tpl, sampleCompany(), {}));
            const DocumentParts parts(b, tpl);

            // Every quantity and every group of every amount comes back as a word of its own: two numbers run
            // together ("11 200,00") or cut apart lose some.
            std::map<QString, int> wanted;
            for (const ReceiptLine& line : sale.lines) {
                ++wanted[parts.qty(line.qty)];
                for (const QString& word :
                     groups(parts.plain(sale, parts.unitPrice(line))) + groups(parts.plain(sale, line.subtotalIncl))) {
                    ++wanted[word];
                }
            }
            std::map<QString, int> found;
            for (int page = 1; page <= pdf.pages(); ++page) {
                expectNoOverlap(pdf.words(page), where + " page " + std::to_string(page));
                for (const PdfProbe::Word& word : pdf.words(page)) {
                    ++found[word.text];
                }
            }
            for (const auto& [word, count] : wanted) {
                EXPECT_GE(found[word], count) << where << ": \"" << word.toStdString() << "\"";
            }

            // Column headings break between words only.
            const bool table = !tpl.isRoll() || tpl.rollLayout == PrintTemplate::layoutTable;
            if (table) {
                for (const char* key : {"doc.col_product", "doc.col_qty", "doc.col_unit_price", "doc.col_total"}) {
                    for (const QString& word : b.t(QString::fromLatin1(key)).split(QLatin1Char(' '))) {
                        EXPECT_TRUE(pdf.find(word)) << where << ": heading word \"" << word.toStdString() << "\"";
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvel
