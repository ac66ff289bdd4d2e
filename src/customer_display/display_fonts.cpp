/*
 * Resolves a font setting to a family name, loading the data folder's font files when a "file:"
 * setting first needs them. Whatever cannot be matched falls back to "Segoe UI", so the caller
 * gets a usable name without checking for errors.
 */
#include "customer_display/display_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QSet>
#include <QStringList>

namespace corvel {

namespace {

const QStringList& builtIn() {
    static const QStringList families = {QStringLiteral("Segoe UI"), QStringLiteral("Tajawal"),
                                         QStringLiteral("Almarai"),  QStringLiteral("IBM Plex Sans Arabic"),
                                         QStringLiteral("Poppins"),  QStringLiteral("Noto Sans")};
    return families;
}

// Each folder's fonts are loaded once per process.
QStringList loadedFamilies(const QString& folder) {
    static QSet<QString> scanned;
    static QStringList families;
    if (!scanned.contains(folder)) {
        // Marked before reading, so a missing or empty folder is not tried again; font files added
        // later are seen only by a new process.
        scanned.insert(folder);
        const QDir dir(folder);
        for (const QString& name : dir.entryList(
                 {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.TTF"), QStringLiteral("*.OTF")},
                 QDir::Files)) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
            // Qt returns -1 for a file it cannot load; that file is skipped.
            if (id >= 0) {
                families += QFontDatabase::applicationFontFamilies(id);
            }
        }
    }
    return families;
}

}  // namespace

QString DisplayFonts::resolve(const QString& setting, const QString& dataDir) {
    static const QString prefix = QStringLiteral("file:");
    if (setting.startsWith(prefix)) {
        const QString family = setting.mid(prefix.size());
        // The empty checks run first: an empty data folder would otherwise make "fonts" relative
        // to the working directory.
        if (!family.isEmpty() && !dataDir.isEmpty() &&
            loadedFamilies(QDir(dataDir).filePath(QStringLiteral("fonts"))).contains(family)) {
            return family;
        }
        return QStringLiteral("Segoe UI");
    }
    return builtIn().contains(setting) ? setting : QStringLiteral("Segoe UI");
}

}  // namespace corvel
