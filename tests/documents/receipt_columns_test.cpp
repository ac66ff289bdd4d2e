#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>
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

// A column too narrow for its widest figure is set smaller as a whole: the amounts under one another keep one
// size, so their digits line up (the last group of each amount ends on the column's right edge).
TEST(ReceiptColumns, AColumnThatShrinksKeepsOneSize) {
    const ReceiptData sale = DocumentSamples::wideAmountsSale();
    struct Layout {
        const char* name;
        PrintTemplate tpl;
    };
    PrintTemplate narrow = PrintTemplate::defaults(PrintTemplate::thermal);
    narrow.paperWidthMm = 58;
    narrow.rollLayout = PrintTemplate::layoutTable;
    narrow.showProductCode = true;
    const Layout layouts[] = {{"58 mm table", narrow}, {"A5", PrintTemplate::defaults(PrintTemplate::a5)}};
    const QRegularExpression lastGroup(QStringLiteral("^-?\\d+,\\d\\d$"));
    for (const Layout& layout : layouts) {
        const PdfProbe pdf(documentBuilder("fr").buildNow(sale, layout.tpl, sampleCompany(), {}));
        std::map<long, std::vector<const PdfProbe::Word*>> columns;  // by right edge, to the point
        for (const PdfProbe::Word& word : pdf.words(1)) {
            if (lastGroup.match(word.text).hasMatch()) {
                columns[std::lround(word.xMax)].push_back(&word);
            }
        }
        int checked = 0;
        for (const auto& [edge, words] : columns) {
            if (words.size() < 4) {
                continue;  // a total or a payment, not a column
            }
            ++checked;
            const double first = words.front()->yMax - words.front()->yMin;
            for (const PdfProbe::Word* word : words) {
                EXPECT_NEAR(word->yMax - word->yMin, first, 0.05)
                    << layout.name << ": \"" << word->text.toStdString() << "\" beside \""
                    << words.front()->text.toStdString() << "\" in the column ending at " << edge;
            }
        }
        EXPECT_GE(checked, 2) << layout.name << ": unit price and total columns";
    }
}

}  // namespace
}  // namespace corvel
