#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace corvel {

// Turns the font setting into the family the theme names, and makes the families the settings offer resolve
// to installed fonts: "Segoe UI" (absent outside Windows) to Noto Sans, "Consolas" to the system's fixed-width
// font, the bundled Arabic and Latin families to Noto Sans when their files are missing.
class FontResolver {
public:
    static const QStringList& builtInFamilies();
    // The settings' label of a built-in family ("Segoe UI (Noto Sans)" where Segoe UI is missing, "Poppins (latin)",
    // others as they are).
    static QString label(const QString& family);

    // "file:Name" starts loading the user family Name from the fonts folder under supportDir (without waiting)
    // and gives "User Name"; a built-in family is kept; anything else gives "Segoe UI".
    static QString resolveFontFamily(const QString& setting, const QString& supportDir);

    // The families that draw the characters the family lacks (Arabic letters in a Latin family).
    static QStringList fallbackFamilies(const QString& family);
    // The family that draws "Consolas": the system's fixed-width family when its glyphs really share one advance
    // (the toolkit's fixed-pitch flag is read from the font file and is false for some such fonts), else the first
    // installed family of a few common ones that does.
    static QString monospaceFamily();
    // The first of the families that is installed and draws in columns; the first installed one when none does.
    static QString chooseMonospace(const QStringList& candidates);
    // Whether every printable ASCII character, the only ones drawn in the monospace family, has one advance.
    static bool drawsInColumns(const QFont& font);
    // The families as the text engine should get them: each replaced by the installed family it stands for
    // (its first installed substitute), duplicates dropped. The engine prefers any installed family of a list
    // over a substitute, so "Segoe UI", "Noto Sans Arabic" would otherwise draw Latin text with the Arabic
    // font's tall line height.
    static QStringList installedFamilies(const QStringList& families);

    // Registers the substitutions once per run; later calls do nothing.
    static void installSubstitutions();
};

}  // namespace corvel
