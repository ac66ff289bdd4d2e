/*
 * Connects the font names of the settings and the theme with fonts that can really be drawn. A
 * setting first becomes a family name, with fallbacks for the characters it lacks; such a list is
 * then mapped to installed families through Qt's substitution table. installSubstitutions fills
 * that table, so it has to run before installedFamilies can swap missing families for the
 * substitutes registered here. The table and Qt's font database are shared state: answers depend
 * on the fonts loaded by the time of the call.
 */
#include "ui/theme/font_resolver.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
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
    // The five characters of "file:" are cut off: "file:Sample" starts loading "Sample" and
    // returns "User Sample" at once, possibly before that family can be drawn.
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
    // The "User " prefix is the one CustomFonts::uiFamily adds.
    if (family == QLatin1String("Poppins") || family.startsWith(QLatin1String("User "))) {
        return {QStringLiteral("Tajawal"), kSegoe, kNotoArabic};
    }
    return {kSegoe, kNotoArabic};
}

// The first call's choice is kept for the run, so fonts added afterwards cannot change it;
// installSubstitutions asks only after loading the bundled ones.
QString FontResolver::monospaceFamily() {
    // The system names a generic family ("monospace"); the theme wants the installed one it stands for.
    static const QString family =
        chooseMonospace({QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(),
                         QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                         QStringLiteral("Noto Mono"), QStringLiteral("Noto Sans Mono"),
                         QStringLiteral("Nimbus Mono PS"), QStringLiteral("FreeMono")});
    return family;
}

QString FontResolver::chooseMonospace(const QStringList& candidates) {
    QString firstInstalled;
    for (const QString& candidate : candidates) {
        QFont font(candidate);
        font.setStyleHint(QFont::Monospace);
        const QString drawn = QFontInfo(font).family();
        // QFontInfo reports the family really matched; another name means the candidate is absent
        // and something else would be drawn in its place.
        if (drawn.compare(candidate, Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (drawsInColumns(font)) {
            return drawn;
        }
        if (firstInstalled.isEmpty()) {
            firstInstalled = drawn;
        }
    }
    // With nothing installed the first candidate is returned by name; an empty list gives an empty
    // string.
    return firstInstalled.isEmpty() && !candidates.isEmpty() ? candidates.front() : firstInstalled;
}

bool FontResolver::drawsInColumns(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char(' '));
    if (advance <= 0) {
        return false;
    }
    // Codes 0x21 to 0x7e are compared with the space's advance, fuzzily because advances are
    // floating-point; one mismatch rejects the font.
    for (char16_t c = 0x21; c < 0x7f; ++c) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QChar(c)), advance)) {
            return false;
        }
    }
    return true;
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
            // Substitutes are tried in their listed order; a name with no direct match and no
            // installed substitute is passed on unchanged.
            for (const QString& substitute : QFont::substitutes(family)) {
                if (const auto found = installedName(substitute)) {
                    installed = *found;
                    break;
                }
            }
        }
        // Where Segoe UI stands for Noto Sans, "Segoe UI", "Noto Sans" shrinks to one "Noto Sans",
        // at the place of the first.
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
    // Bundled fonts are loaded before the database is read; otherwise the families they supply
    // would count as missing and get substitutes.
    BundledFonts::load(BundledFonts::folder());
    const QStringList installedFamilies = QFontDatabase::families();
    const auto missing = [&installedFamilies](const QString& family) { return !installedFamilies.contains(family); };
    for (const QString& family : builtInFamilies()) {
        // Noto Sans is itself the substitute, so it gets none.
        if (family != kNotoSans && missing(family)) {
            QFont::insertSubstitutions(family, {kNotoSans, kNotoArabic});
        }
    }
    if (missing(QStringLiteral("Consolas"))) {
        QFont::insertSubstitution(QStringLiteral("Consolas"), monospaceFamily());
    }
}

}  // namespace corvel
