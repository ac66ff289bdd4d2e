/*
 * Gives a finished PDF an author by adding to its end, leaving the original content as it is.
 * withAuthor reads the object numbers and the cross-reference offset from the last trailer, writes
 * a new information dictionary under the old one's number, and points /Prev at the old table. A
 * required entry missing from that trailer throws std::runtime_error.
 */
#include "printing/layout/pdf_info_update.h"

#include <QRegularExpression>
#include <stdexcept>

namespace corvel {

namespace {

QByteArray pdfText(const QString& text) {
    // A text string as UTF-16BE with its byte-order mark, written in hexadecimal: no escaping needed.
    QByteArray utf16("\xFE\xFF", 2);
    // High byte first: the letter A becomes <FEFF0041>.
    for (QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() >> 8));
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

QByteArray captured(const QByteArray& text, const char* pattern, const char* what) {
    const auto m = QRegularExpression(QString::fromLatin1(pattern)).match(QString::fromLatin1(text));
    if (!m.hasMatch()) {
        throw std::runtime_error(std::string("PDF without ") + what);
    }
    return m.captured(1).toLatin1();
}

}  // namespace

QByteArray PdfInfoUpdate::withAuthor(const QByteArray& pdf, const QString& title, const QString& author) {
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    if (trailerAt < 0) {
        throw std::runtime_error("PDF without trailer");
    }
    const QByteArray tail = pdf.mid(trailerAt);
    const QByteArray info = captured(tail, "/Info\\s+(\\d+)\\s+0\\s+R", "information dictionary");
    const QByteArray root = captured(tail, "/Root\\s+(\\d+\\s+0)\\s+R", "root");
    const QByteArray size = captured(tail, "/Size\\s+(\\d+)", "size");
    const QByteArray previous = captured(tail, "startxref\\s+(\\d+)", "cross-reference offset");
    QByteArray created;
    // The new dictionary replaces the old one whole, so the creation date is copied over; when
    // none is found in the first 4096 bytes, the entry is left out.
    if (const auto m = QRegularExpression(QStringLiteral("/CreationDate\\s*\\((D:[^)]*)\\)"))
                           .match(QString::fromLatin1(pdf.left(4096)));
        m.hasMatch()) {
        created = "/CreationDate (" + m.captured(1).toLatin1() + ")\n";
    }

    QByteArray out = pdf;
    if (!out.endsWith('\n')) {
        out += '\n';
    }
    // Taken after the newline is added, so that it is the exact offset of the object.
    const qsizetype objectAt = out.size();
    out += info + " 0 obj\n<<\n/Title " + pdfText(title) + "\n/Author " + pdfText(author) +
           "\n/Creator (Corvel POS)\n" + created + ">>\nendobj\n";
    const qsizetype xrefAt = out.size();
    // An entry must be exactly 20 bytes, hence the ten padded digits and the space before the
    // newline.
    out += "xref\n" + info + " 1\n" + QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<<\n/Size " + size + "\n/Root " + root + " R\n/Info " + info + " 0 R\n/Prev " + previous +
           "\n>>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

}  // namespace corvel
