/*
 * Loads the document fonts from disk and turns their bytes into font family names. fromFolder
 * reads the files in the order of fileNames, and FontFamilies::of hands such bytes to Qt's font
 * database and remembers the outcome in a process-wide list under a mutex. That list only grows,
 * so a set of fonts once registered stays known for the rest of the run.
 */
#include "printing/documents/pdf_font_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMutex>
#include <stdexcept>
#include <vector>

namespace corvel {

PdfFontData PdfFontData::fromFolder(const QString& folder) {
    QByteArray bytes[4];
    for (int i = 0; i < 4; ++i) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(fileNames[i]));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("font file not readable: " + path.toStdString());
        }
        bytes[i] = file.readAll();
        if (bytes[i].isEmpty()) {
            throw std::runtime_error("font file empty: " + path.toStdString());
        }
    }
    return PdfFontData{bytes[0], bytes[1], bytes[2], bytes[3]};
}

QString PdfFontData::assetsFolder() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/fonts"));
}

FontFamilies FontFamilies::of(const PdfFontData& fonts) {
    struct Registered {
        QByteArray files[4];  // kept, so the data pointers used as the key stay valid
        FontFamilies families;
    };
    static QMutex mutex;
    static std::vector<Registered> registered;
    QMutexLocker lock(&mutex);
    const QByteArray* given[4] = {&fonts.latinRegular, &fonts.latinBold, &fonts.arabicRegular, &fonts.arabicBold};
    for (const auto& r : registered) {
        bool same = true;
        for (int i = 0; i < 4 && same; ++i) {
            // The pointer test is the quick path for implicitly shared copies of the same array;
            // the byte comparison catches equal files that were read separately.
            same = r.files[i].constData() == given[i]->constData() || r.files[i] == *given[i];
        }
        if (same) {
            return r.families;
        }
    }
    Registered entry;
    QString names[4];
    for (int i = 0; i < 4; ++i) {
        entry.files[i] = *given[i];
        const int id = QFontDatabase::addApplicationFontFromData(*given[i]);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            throw std::runtime_error(std::string("not a usable font: ") + PdfFontData::fileNames[i]);
        }
        names[i] = families.front();
    }
    // Only the regular files at index 0 and 2 give the family names, though the bold ones must
    // load too. Storing comes after all four succeeded, so a set that threw is tried afresh next
    // time.
    entry.families = FontFamilies{names[0], names[2]};
    registered.push_back(entry);
    return entry.families;
}

}  // namespace corvel
