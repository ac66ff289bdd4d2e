#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace corvel::test {

// Reads a PDF back with the poppler and zbar command-line tools, as a person checking a printout would.
class PdfProbe {
public:
    struct Word {
        QString text;  // NFKC-normalised
        double xMin, yMin, xMax, yMax;
    };

    explicit PdfProbe(const QByteArray& pdf);

    int pages() const;
    QString info(const QString& field) const;  // a pdfinfo field: "Title", "Author"...
    QSizeF pageSize(int page) const;           // points
    QStringList embeddedFonts() const;         // names of the fonts embedded; a font not embedded fails the test
    QString text(int page = 0) const;          // NFKC-normalised; 0 for every page
    const std::vector<Word>& words(int page = 1) const;
    const Word* find(const QString& word, int page = 1) const;
    // Every barcode zbarimg decodes from the page rendered at dpi, as "TYPE:data".
    QStringList barcodes(int page = 1, int dpi = 300) const;
    // The page in grey at dpi, as a printer driver rasterises it: the scale exactly dpi / 72 from the top left.
    QImage render(int page, int dpi) const;
    // Every page in grey at dpi, anchored at the top left corner (as poppler lays its raster) or at the bottom
    // left corner (as Ghostscript does): the dots are counted from that corner, the page's height rounded to
    // whole dots at the other edge.
    enum class Anchor { topLeft, bottomLeft };
    std::vector<QImage> renderAll(int dpi, Anchor anchor) const;
    int imageCount() const;
    QString path() const { return m_path; }

private:
    QString run(const QString& program, const QStringList& args) const;

    QTemporaryDir m_dir;
    QString m_path;
    mutable std::vector<std::vector<Word>> m_words;
};

}  // namespace corvel::test
