/*
 * Stores a PDF in the probe's directory and answers questions about it by running command-line
 * tools (pdfinfo, pdffonts, pdftotext, pdfimages, pdftoppm, zbarimg) and parsing what they print.
 * The tools must be installed where QProcess finds them. A tool that does not finish is recorded
 * as a test failure and yields empty output, which the callers turn into an empty result or -1.
 * Answers are computed anew on each call, except for the word list, which words() keeps and find()
 * shares.
 */
#include "pdf_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace corvel::test {

namespace {

// One letter of the block U+0600 to U+06FF is enough. Presentation forms lie outside it, so text
// must go through NFKC first: the final alef U+FE8E becomes U+0627 and is then recognised.
bool isArabic(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

}  // namespace

PdfProbe::PdfProbe(const QByteArray& pdf) {
    m_path = m_dir.filePath(QStringLiteral("doc.pdf"));
    QFile file(m_path);
    // The failure is recorded but the probe still exists, so later calls run and fail in their
    // turn. The file is closed, and so flushed, when the constructor returns, before a tool reads
    // it.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        ADD_FAILURE() << "cannot write " << m_path.toStdString();
    }
}

QString PdfProbe::run(const QString& program, const QStringList& args) const {
    QProcess p;
    p.start(program, args);
    // A failed start, a crash or a minute without an end is a failure. The exit code is not looked
    // at: zbarimg reports a page without codes through it, and callers expect an empty list then.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfProbe::pages() const {
    const auto m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {m_path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString PdfProbe::info(const QString& field) const {
    // Multi-line mode ties the field to the start of a line, so "size" does not match within "File
    // size".
    const auto m =
        QRegularExpression(QStringLiteral("(?m)^") + QRegularExpression::escape(field) + QStringLiteral(":\\s+(.*)$"))
            .match(run(QStringLiteral("pdfinfo"), {m_path}));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QSizeF PdfProbe::pageSize(int page) const {
    // Given a page range, pdfinfo prints a numbered size line per page, which is the form the
    // pattern below expects.
    const QString out = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QString::number(page),
                                                        QStringLiteral("-l"), QString::number(page), m_path});
    const auto m = QRegularExpression(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QStringList PdfProbe::embeddedFonts() const {
    QStringList names;
    const QStringList lines = run(QStringLiteral("pdffonts"), {m_path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // Columns are counted from the end because the type varies in length. "NotoSans-Bold CID
        // TrueType Identity-H yes yes yes 12 0" has nine, and index 9 - 5 = 4 is the emb column.
        const QStringList cols = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cols.size() < 5) {
            continue;
        }
        // name, type (may be two words), encoding, emb, sub, uni, object, generation
        const QString emb = cols[cols.size() - 5];
        EXPECT_EQ(emb, QStringLiteral("yes")) << "font not embedded: " << cols[0].toStdString();
        names << cols[0];
    }
    names.removeDuplicates();
    names.sort();
    return names;
}

QString PdfProbe::text(int page) const {
    QStringList args;
    if (page > 0) {
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    }
    args << m_path << QStringLiteral("-");
    // NFKC turns ligatures, no-break spaces and the one-character ellipsis into plain letters,
    // spaces and three dots, so tests can search for text as it is typed.
    return run(QStringLiteral("pdftotext"), args).normalized(QString::NormalizationForm_KC);
}

// The first call parses all pages, whichever one is asked for, and later calls read the stored
// list. The reference is valid as long as the probe lives; a page out of range gives an empty
// list.
const std::vector<PdfProbe::Word>& PdfProbe::words(int page) const {
    static const std::vector<Word> none;
    if (m_words.empty()) {
        const QString xml =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), m_path, QStringLiteral("-")});
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement()) {
                continue;
            }
            if (reader.name() == QLatin1String("page")) {
                // A page without words gets its empty list too, which keeps page n at index n - 1.
                m_words.emplace_back();
            } else if (reader.name() == QLatin1String("word") && !m_words.empty()) {
                const auto a = reader.attributes();
                Word w{QString(), a.value(QStringLiteral("xMin")).toDouble(),
                       a.value(QStringLiteral("yMin")).toDouble(), a.value(QStringLiteral("xMax")).toDouble(),
                       a.value(QStringLiteral("yMax")).toDouble()};
                w.text = reader.readElementText().normalized(QString::NormalizationForm_KC);
                // A lam-alef ligature is one glyph whose two letters come in logical order: turned, like the
                // glyphs around it, into visual order.
                if (w.text.size() == 2 && isArabic(w.text)) {
                    std::reverse(w.text.begin(), w.text.end());
                }
                // pdftotext gives Arabic glyph by glyph: touching glyphs of one line make one word again.
                auto& line = m_words.back();
                // Glyphs join when they share a line within 0.5 points and touch within 0.3. After
                // one that ends at x 100, a glyph at 100.1 continues the word and one at 103
                // starts a new word.
                if (!line.empty() && isArabic(w.text) && isArabic(line.back().text) &&
                    std::abs(line.back().yMin - w.yMin) < 0.5 && std::abs(line.back().xMax - w.xMin) < 0.3) {
                    line.back().text += w.text;
                    line.back().xMax = w.xMax;
                } else {
                    line.push_back(w);
                }
            }
        }
    }
    return page >= 1 && page <= static_cast<int>(m_words.size()) ? m_words[page - 1] : none;
}

const PdfProbe::Word* PdfProbe::find(const QString& word, int page) const {
    // Called for its effect of filling m_words. The pointer returned below leads into that list,
    // so it must not outlive the probe.
    words(page);
    if (page < 1 || page > static_cast<int>(m_words.size())) {
        return nullptr;
    }
    // Arabic comes back in visual order: a word matches itself or its reverse.
    QString reversed = word;
    std::reverse(reversed.begin(), reversed.end());
    for (const Word& w : m_words[page - 1]) {
        if (w.text == word || w.text == reversed) {
            return &w;
        }
    }
    return nullptr;
}

int PdfProbe::imageCount() const {
    // pdfimages lists one line per image after two header lines.
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), m_path})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty output would give -2, hence the floor of zero. A transparency mask has a line of its
    // own and counts as an image.
    return static_cast<int>(std::max<qsizetype>(0, lines.size() - 2));
}

QStringList PdfProbe::barcodes(int page, int dpi) const {
    const QString prefix = m_dir.filePath(QStringLiteral("page"));
    // With -singlefile the output is named page.png without a page number, the name zbarimg is
    // given next.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), m_path, prefix});
    QStringList codes = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), prefix + QStringLiteral(".png")})
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    codes.sort();
    return codes;
}

QImage PdfProbe::render(int page, int dpi) const {
    const QString prefix = m_dir.filePath(QStringLiteral("grey"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), m_path, prefix});
    return QImage(prefix + QStringLiteral(".pgm"));
}

std::vector<QImage> PdfProbe::renderAll(int dpi, Anchor anchor) const {
    QString source = m_path;
    if (anchor == Anchor::bottomLeft) {
        // The same raster from a top left corner raised to where a bottom-anchored one ends: every page box gets
        // its top at the bottom plus the page's height rounded to whole dots, rewritten in place (same length).
        QFile in(m_path);
        if (!in.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << m_path.toStdString();
            return {};
        }
        QByteArray pdf = in.readAll();
        static const QByteArray tag("/MediaBox [");
        // The replacement keeps the length, so positions found in the buffer stay right, as do the
        // byte offsets in the PDF's cross-reference table.
        for (qsizetype at = pdf.indexOf(tag); at >= 0; at = pdf.indexOf(tag, at + 1)) {
            const qsizetype from = at + tag.size();
            const qsizetype to = pdf.indexOf(']', from);
            const QList<QByteArray> n = pdf.mid(from, to - from).simplified().split(' ');
            if (n.size() != 4) {
                ADD_FAILURE() << "unexpected page box";
                return {};
            }
            const auto round3 = [](double v) { return std::round(v * 1000) / 1000; };
            const double bottom = round3(n[1].toDouble());
            // At 203 dpi a height of 841.89 points is 2373.66 dots, rounded to 2374. With the
            // bottom at 0 the new top is 2374 * 72 / 203 = 842.01.
            const double dots = std::round((n[3].toDouble() - bottom) * dpi / 72);
            const auto text = [](double v) {
                QByteArray t = QByteArray::number(v, 'f', 3);
                // Dropping trailing zeros saves room in the fixed length. The three decimals are
                // always written, so 840.000 becomes 840 and not 84.
                while (t.endsWith('0')) {
                    t.chop(1);
                }
                if (t.endsWith('.')) {
                    t.chop(1);
                }
                return t;
            };
            const QByteArray box = text(round3(n[0].toDouble())) + ' ' + text(bottom) + ' ' +
                                   text(round3(n[2].toDouble())) + ' ' + text(round3(bottom + dots * 72 / dpi));
            // A shorter box is padded with spaces, which a PDF array allows; a longer one would
            // overwrite what follows.
            if (box.size() > to - from) {
                ADD_FAILURE() << "page box too long to rewrite: " << box.toStdString();
                return {};
            }
            pdf.replace(from, to - from, box.leftJustified(to - from, ' '));
        }
        source = m_dir.filePath(QStringLiteral("bottom.pdf"));
        QFile out(source);
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size()) {
            ADD_FAILURE() << "cannot write " << source.toStdString();
            return {};
        }
    }
    const QString prefix = m_dir.filePath(anchor == Anchor::bottomLeft ? QStringLiteral("b") : QStringLiteral("t"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), source, prefix});
    std::vector<QImage> images;
    QStringList files =
        QDir(m_dir.path())
            .entryList({QFileInfo(prefix).fileName() + QStringLiteral("-*.pgm")}, QDir::Files, QDir::Name);
    // pdftoppm numbers pages with as many digits as the last one needs, so the names sort in page order.
    for (const QString& file : files) {
        // QImage loads the pixels at once, so the file can go. Left behind, it would be picked up
        // by the next call with the same anchor.
        images.emplace_back(m_dir.filePath(file));
        QFile::remove(m_dir.filePath(file));
    }
    return images;
}

}  // namespace corvel::test
