#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <string_view>

namespace corvel {

// The translated texts: one map per language code ("fr", "en", "ar") from key to text. The built-in table is
// compiled into the library from "texts.tsv.inc" and parsed once; other tables serve tests of the lookup rules.
class TextTable {
public:
    using LanguageMap = QHash<QString, QString>;

    TextTable() = default;
    // Keys are those of every language, in no fixed order.
    explicit TextTable(QHash<QString, LanguageMap> byLanguage);

    // The shared table of the application, parsed at first use.
    static std::shared_ptr<const TextTable> builtIn();

    // Reads the tab-separated form: a header line "key" followed by the language codes, then one line per key.
    // Blank lines and lines starting with "#" are skipped. In texts, "\n" stands for a line feed and "\\" for a
    // backslash. A line with the wrong number of fields, an empty key or a repeated key raises FormatError.
    static TextTable parse(std::string_view tsv);

    // The text of key in language, or null when the language has no table or the key is missing there.
    const QString* find(const QString& language, const QString& key) const;

    bool hasLanguage(const QString& language) const { return m_byLanguage.contains(language); }
    QStringList languages() const { return m_languages; }
    // Every key, in table order.
    const QStringList& keys() const { return m_keys; }

private:
    QHash<QString, LanguageMap> m_byLanguage;
    QStringList m_languages;
    QStringList m_keys;
};

}  // namespace corvel
