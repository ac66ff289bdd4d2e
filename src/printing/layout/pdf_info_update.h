#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// Qt's PDF writer has no author field. This appends an incremental update (a new document-information
// dictionary, a one-entry cross-reference section and a trailer pointing back to the original one), which every
// PDF reader applies on top of the bytes as written.
class PdfInfoUpdate {
public:
    // Throws std::runtime_error when the bytes do not end with a classic trailer.
    static QByteArray withAuthor(const QByteArray& pdf, const QString& title, const QString& author);
};

}  // namespace corvel
