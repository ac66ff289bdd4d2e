#include "ui/theme/font_resolver.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <optional>

#include "ui/theme/bundled_fonts.h"
#include "ui/theme/custom_fonts.h"

namespace corvel {

namespace {

const QString kSegoe = QStringLiteral("Segoe UI");
const QString kNotoSans = QStringLiteral("Noto Sans");
const QString kNotoArabic = QStringLiteral("Noto Sans Arabic");

}  // namespace

const QStringList& FontResolver::builtInFamilies() {
    static const QStringList families = {kSegoe,
                                         QStringLiteral("Tajawal"),
                                         QStringLiteral("Almarai"),
                                         QStringLiteral("IBM Plex Sans Arabic"),
                                         QStringLiteral("Poppins"),
                                         kNotoSans};
    return families;
}

QString FontResolver::label(const QString& family) {
    if (family == kSegoe) {
#ifdef Q_OS_WIN
        return QStringLiteral("Segoe UI (Windows)");
#else
        // Segoe UI is not installed here: the interface draws it with its fallback, and the label says so.
        return QStringLiteral("Segoe UI (") + kNotoSans + QLatin1Char(')');
#endif
    }
    if (family == QLatin1String("Poppins")) {
        return QStringLiteral("Poppins (latin)");
    }
    return family;
}

QString FontResolver::resolveFontFamily(const QString& setting, const QString& supportDir) {
    if (setting.startsWith(QLatin1String("file:"))) {
        const QString family = setting.mid(5);
        CustomFonts::startLoading(CustomFonts::directory(supportDir), family);
        return CustomFonts::uiFamily(family);
    }
    if (builtInFamilies().contains(setting)) {
        return setting;
    }
    return kSegoe;
}

QStringList FontResolver::fallbackFamilies(const QString& family) {
    if (family == QLatin1String("Poppins") || family.startsWith(QLatin1String("User "))) {
        return {QStringLiteral("Tajawal"), kSegoe, kNotoArabic};
    }
    return {kSegoe, kNotoArabic};
}

QString FontResolver::monospaceFamily() {
    // The system names a generic family ("monospace"); the theme wants the installed one it stands for.
    static const QString family = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    return family;
}

QStringList FontResolver::installedFamilies(const QStringList& families) {
    const QStringList known = QFontDatabase::families();
    // The database's own spelling (substitutes come back in lower case).
    const auto installedName = [&known](const QString& name) -> std::optional<QString> {
        for (const QString& family : known) {
            if (family.compare(name, Qt::CaseInsensitive) == 0) {
                return family;
            }
        }
        return std::nullopt;
    };
    QStringList resolved;
    for (const QString& family : families) {
        QString installed = family;
        if (const auto direct = installedName(family)) {
            installed = *direct;
        } else {
            for (const QString& substitute : QFont::substitutes(family)) {
                if (const auto found = installedName(substitute)) {
                    installed = *found;
                    break;
                }
            }
        }
        if (!resolved.contains(installed)) {
            resolved.append(installed);
        }
    }
    return resolved;
}

void FontResolver::installSubstitutions() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    BundledFonts::load(BundledFonts::folder());
    const QStringList installedFamilies = QFontDatabase::families();
    const auto missing = [&installedFamilies](const QString& family) { return !installedFamilies.contains(family); };
    for (const QString& family : builtInFamilies()) {
        if (family != kNotoSans && missing(family)) {
            QFont::insertSubstitutions(family, {kNotoSans, kNotoArabic});
        }
    }
    if (missing(QStringLiteral("Consolas"))) {
        QFont::insertSubstitution(QStringLiteral("Consolas"), monospaceFamily());
    }
}

}  // namespace corvel
