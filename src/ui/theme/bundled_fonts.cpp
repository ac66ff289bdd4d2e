/*
 * Finds the interface fonts under a folder and registers them with Qt's application font database,
 * remembering the resulting families per folder string for the run.
 */
#include "ui/theme/bundled_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QHash>

namespace corvel {

QString BundledFonts::folder() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/fonts/ui"));
}

QStringList BundledFonts::load(const QString& folder) {
    // Registering a file twice would list its family twice in the database.
    static QHash<QString, QStringList> loaded;
    const auto known = loaded.constFind(folder);
    if (known != loaded.constEnd()) {
        return *known;
    }
    QStringList families;
    QDirIterator files(folder, {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(files.next());
        // A file that Qt rejects has id -1 and yields no families, so it is skipped without
        // stopping the others.
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }
    // An empty result is remembered too: fonts added to the folder later are not picked up in this
    // run.
    loaded.insert(folder, families);
    return families;
}

}  // namespace corvel
