/*
 * Sets text and fonts for the printed documents and starts the layout that fits each one. The
 * build methods first call fontTheme(), which stores the font families in the builder, and then
 * run a layout that calls back into t(), s(), money() and pdfText() for its pieces. Without that
 * first step the style methods still work, but return styles that name no font families. pdfText()
 * is the centre of the code: it examines the characters of a string and decides on direction,
 * fonts and whether the string must be cut into runs. The coroutine versions wrap the synchronous
 * ones.
 */
#include "printing/documents/pdf_document_builder.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "printing/documents/card_slip_layout.h"
#include "printing/documents/page_layout.h"
#include "printing/documents/pdf_failed_on_error.h"
#include "printing/documents/roll_layout.h"
#include "printing/documents/session_report_layout.h"
#include "printing/layout/column_box.h"
#include "printing/layout/run_row.h"
#include "printing/layout/text_block.h"
#include "printing/print_template.h"
#include "printing/records/receipt_data.h"

namespace corvel {

namespace {

// Covers the Arabic blocks of Unicode, including the presentation forms. Arabic-Indic digits lie
// in the first range, so a word made of them counts as Arabic and not as a neutral number.
bool isArabicChar(char16_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Takes in accented letters such as é (U+00E9). Western digits and common punctuation are left out
// on purpose of the runs in pdfText(), where they follow the words around them.
bool isLatinLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x00C0 && c <= 0x024F);
}

// In right-to-left text a number with signs or groups ("+212 522 00 00 00", "14/12/2026 17:25", "-10,00%") would
// come out with its sign on the wrong side or its groups reordered; a left-to-right isolate keeps it as written.
QString isolateNumbers(const QString& text) {
    // Matches an optional sign, a digit, then digits and separators, further groups after single
    // spaces, and a percent sign. "+212 522 00 00 00" is thus one match and not five, which keeps
    // its groups in order.
    static const QRegularExpression number(QStringLiteral("[+\\-]?\\d[\\d./:,\\-]*(?: [\\d./:,\\-]*\\d)*%?"));
    QString out;
    qsizetype last = 0;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString found = m.captured();
        // Digits alone, as in "2026", read correctly without help. "-10,00%" has a sign and a
        // comma, so it is put between U+2066, which opens a left-to-right isolate, and U+2069,
        // which closes it.
        const bool plain = std::all_of(found.begin(), found.end(), [](QChar c) { return c.isDigit(); });
        out += text.mid(last, m.capturedStart() - last);
        out += plain ? found : QChar(0x2066) + found + QChar(0x2069);
        last = m.capturedEnd();
    }
    // Adds what follows the last match; for text without a number this is the whole string,
    // unchanged.
    out += text.mid(last);
    return out;
}

}  // namespace

PdfDocumentBuilder::PdfDocumentBuilder(bool showTaxes, PdfFontData fonts, Translate translate, QString lang)
    : m_showTaxes(showTaxes), m_fonts(std::move(fonts)), m_translate(std::move(translate)), m_lang(std::move(lang)) {}

QString PdfDocumentBuilder::t(const QString& key) const {
    // Without a translator the key itself is returned, so a document can still be built.
    return m_translate ? m_translate(key, {}) : key;
}

// Must run before a layout asks for styles. The order of the families is the order of preference,
// so the document's own script comes first and the other serves for signs that the first font
// lacks.
const PdfDocumentBuilder::Theme& PdfDocumentBuilder::fontTheme() {
    const FontFamilies families = FontFamilies::of(m_fonts);
    Theme theme;
    theme.latin = families.latin;
    theme.arabic = families.arabic;
    theme.baseFamilies =
        rtl() ? QStringList{families.arabic, families.latin} : QStringList{families.latin, families.arabic};
    m_arabicFont = families.arabic;
    m_arabicBoldFont = families.arabic;
    m_theme = theme;
    return *m_theme;
}

// Changes the families alone; size and weight stay as given. Before fontTheme() has run there is
// no Arabic font and the style comes back as it was.
TextStyle PdfDocumentBuilder::arabicStyle(const TextStyle& style) const {
    if (!m_arabicFont) {
        return style;
    }
    TextStyle arabic = style;
    // The Latin document font stays behind the Arabic one, so that a sign the Arabic font lacks comes from the
    // document fonts rather than from whatever the system has.
    arabic.families = QStringList{style.bold && m_arabicBoldFont ? *m_arabicBoldFont : *m_arabicFont};
    if (m_theme) {
        arabic.families << m_theme->latin;
    }
    return arabic;
}

TextStyle PdfDocumentBuilder::latinStyle(const TextStyle& style) const {
    if (!m_theme) {
        return style;
    }
    TextStyle latin = style;
    latin.families = QStringList{m_theme->latin, m_theme->arabic};
    return latin;
}

TextStyle PdfDocumentBuilder::style(double size, bool bold) const {
    TextStyle result;
    if (m_theme) {
        result.families = m_theme->baseFamilies;
    }
    result.size = size;
    result.bold = bold;
    return result;
}

// Sizes are relative to the template: with a font size of 10, a scale of 0.85 gives 8.5, so
// changing the template scales the whole document.
TextStyle PdfDocumentBuilder::s(const PrintTemplate& tpl, bool bold, double scale) const {
    return style(tpl.fontSize * scale, bold);
}

QString PdfDocumentBuilder::money(const ReceiptData& receipt, double amount) const {
    return Fmt::money(amount, receipt.currency, m_lang);
}

bool PdfDocumentBuilder::hasArabic(const QString& text) {
    for (QChar c : text) {
        if (isArabicChar(c.unicode())) {
            return true;
        }
    }
    return false;
}

bool PdfDocumentBuilder::hasLatinLetter(const QString& text) {
    for (QChar c : text) {
        if (isLatinLetter(c.unicode())) {
            return true;
        }
    }
    return false;
}

// Sorts text into four cases, and their order matters: Arabic with line breaks, Arabic mixed with
// Latin letters, other Arabic, and the rest, which includes numbers and empty text. Line breaks
// come first because the mixed case splits at spaces alone and would leave a break inside a word.
ElementPtr PdfDocumentBuilder::pdfText(const QString& text, const TextStyle& style, std::optional<Qt::Alignment> align,
                                       int maxLines) const {
    const TextStyle arabic = arabicStyle(style);
    const Qt::Alignment defaultAlign = rtl() ? Qt::AlignRight : Qt::AlignLeft;
    const bool arabicText = hasArabic(text);
    if (arabicText && text.contains(QLatin1Char('\n'))) {
        // Each line of a cell (a name, then its note or discount) is set on its own, so a line reads the same
        // whatever comes under it.
        std::vector<ElementPtr> paragraphs;
        // Each part has no line break left, so the call goes one level deep. Empty parts are kept,
        // so a blank line stays in the cell.
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            paragraphs.push_back(pdfText(paragraph, style, align, 0));
        }
        return std::make_shared<ColumnBox>(std::move(paragraphs));
    }
    if (arabicText && hasLatinLetter(text)) {
        // A number belongs to the run before it ("Order 00042", "سكر 2"). Other words without letters (a dash)
        // stay inside the run around them; between runs of the two directions, or at either end, they take the
        // document's direction, as the bidirectional rules would.
        const RunClass paragraph = rtl() ? RunClass::arabic : RunClass::latin;
        // Runs are kept in reading order. For "Order 00042 - سكر" in a left-to-right document, the
        // number joins "Order", the dash waits, and at the Arabic word it takes the document's
        // direction: the runs are "Order 00042 -" and "سكر". In a right-to-left document the dash
        // goes to the Arabic run instead.
        std::vector<std::pair<QString, RunClass>> runs;
        QStringList pending;
        const auto add = [&runs](const QString& words, RunClass cls) {
            // Joining words of the same class here means that two neighbouring runs always differ
            // in direction.
            if (!runs.empty() && runs.back().second == cls) {
                runs.back().first += QLatin1Char(' ') + words;
            } else {
                runs.emplace_back(words, cls);
            }
        };
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!hasArabic(word) && !hasLatinLetter(word)) {
                const bool number = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
                // A number joins the run before it only if no sign is waiting. In "Order - 5" the
                // dash is still pending, so the 5 waits behind it; adding it at once would put it
                // before the dash.
                if (number && pending.isEmpty() && !runs.empty()) {
                    add(word, runs.back().second);
                } else {
                    pending << word;
                }
                continue;
            }
            // A word holding both scripts counts as Arabic, so a word is never cut in two.
            const RunClass cls = hasArabic(word) ? RunClass::arabic : RunClass::latin;
            if (!pending.isEmpty()) {
                const bool inside = !runs.empty() && runs.back().second == cls;
                add(pending.join(QLatin1Char(' ')), inside ? cls : paragraph);
                pending.clear();
            }
            add(word, cls);
        }
        // Words still waiting at the end have no run after them, so they take the document's
        // direction.
        if (!pending.isEmpty()) {
            add(pending.join(QLatin1Char(' ')), paragraph);
        }
        std::vector<ElementPtr> elements;
        for (const auto& [words, cls] : runs) {
            if (cls == RunClass::arabic) {
                // Numbers need isolating in Arabic runs alone, since the other runs are set from
                // left to right anyway.
                elements.push_back(
                    std::make_shared<TextBlock>(isolateNumbers(words), arabic, Qt::AlignRight, Qt::RightToLeft));
            } else {
                elements.push_back(
                    std::make_shared<TextBlock>(words, latinStyle(style), Qt::AlignLeft, Qt::LeftToRight));
            }
        }
        // Stands in for the space lost between two runs when the text was split: 3 points at size
        // 10. A style without a size is reckoned as 9, which gives 2.7.
        const double gap = 0.3 * (style.size > 0 ? style.size : 9);
        return std::make_shared<RunRow>(std::move(elements), direction(), gap, align.value_or(defaultAlign));
    }
    if (arabicText) {
        return std::make_shared<TextBlock>(isolateNumbers(text), arabic, align.value_or(defaultAlign), Qt::RightToLeft,
                                           maxLines);
    }
    // The text itself runs from left to right, but in a right-to-left document it is still set
    // against the right edge unless the caller gives an alignment.
    return std::make_shared<TextBlock>(text, latinStyle(style), align.value_or(rtl() ? Qt::AlignRight : Qt::AlignLeft),
                                       Qt::LeftToRight, maxLines);
}

ElementPtr PdfDocumentBuilder::text(const QString& text, int maxLines, const TextStyle& style) const {
    return pdfText(text, style, Qt::AlignHCenter, maxLines);
}

// Returns a null image for empty or unreadable bytes instead of throwing, so one bad picture does
// not stop a document. The buffer is declared before the reader, which reads from it and must not
// outlive it.
QImage PdfDocumentBuilder::readImage(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so that a photo taken sideways is printed
    // upright.
    reader.setAutoTransform(true);
    return reader.read();
}

QByteArray PdfDocumentBuilder::buildNow(const ReceiptData& receipt, const PrintTemplate& tpl,
                                        const DocumentCompany& company, const ProductImages& images) {
    // Loading the fonts is inside the wrapper too, so a failure there is reported in the same way
    // as one in the layout. The layout is a temporary that lives until pdf() has returned its
    // bytes.
    return pdfFailedOnError([&] {
        fontTheme();
        // Roll paper has a layout of its own, which is not given the product images; these are
        // used on sheets alone.
        if (tpl.isRoll()) {
            return RollLayout(*this, receipt, tpl, company).pdf();
        }
        return PageLayout(*this, receipt, tpl, company, images).pdf();
    });
}

QByteArray PdfDocumentBuilder::buildCardSlipNow(const ReceiptData& receipt, const ReceiptPayment& payment,
                                                const PrintTemplate& tpl, const DocumentCompany& company,
                                                bool merchantCopy, const std::optional<QByteArray>& terminalLogo) {
    return pdfFailedOnError([&] {
        fontTheme();
        return CardSlipLayout(*this, receipt, payment, tpl, company, merchantCopy, terminalLogo).pdf();
    });
}

QByteArray PdfDocumentBuilder::buildSessionReportNow(const Json& report, const PrintTemplate& tpl,
                                                     const DocumentCompany& company) {
    return pdfFailedOnError([&] {
        fontTheme();
        return SessionReportLayout(*this, report, tpl, company).pdf();
    });
}

// by reference on purpose: never suspends, so its arguments are read before the caller's wait ends.
QCoro::Task<QByteArray> PdfDocumentBuilder::build(const ReceiptData& receipt, const PrintTemplate& tpl,
                                                  const DocumentCompany& company, const ProductImages& images) {
    // There is no co_await here, so the whole document is built in one go on the calling thread;
    // an exception from it reaches the caller when the task is awaited.
    co_return buildNow(receipt, tpl, company, images);
}

// by reference on purpose: never suspends, so its arguments are read before the caller's wait ends.
QCoro::Task<QByteArray> PdfDocumentBuilder::buildCardSlip(const ReceiptData& receipt, const ReceiptPayment& payment,
                                                          const PrintTemplate& tpl, const DocumentCompany& company,
                                                          bool merchantCopy, std::optional<QByteArray> terminalLogo) {
    co_return buildCardSlipNow(receipt, payment, tpl, company, merchantCopy, terminalLogo);
}

// by reference on purpose: never suspends, so its arguments are read before the caller's wait ends.
QCoro::Task<QByteArray> PdfDocumentBuilder::buildSessionReport(const Json& report, const PrintTemplate& tpl,
                                                               const DocumentCompany& company) {
    co_return buildSessionReportNow(report, tpl, company);
}

}  // namespace corvel
