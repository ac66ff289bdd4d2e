/*
 * Turns tab-separated text into one hash per language and answers lookups from those hashes. The
 * parser takes one line at a time: the first line that is neither blank nor a "#" line fixes the
 * languages and their column order, and each later one adds its key to all of them. A malformed
 * line throws, so no half-read table gets out. The built-in table goes through the same parser
 * once and is then shared as const.
 */
#include "l10n/text_table.h"

#include <QSet>
#include <string>
#include <vector>

#include "core/format_error.h"

namespace corvel {

namespace {

// The whole table, kept as one data file that the compiler embeds: a raw string holding tab-separated lines.
constexpr char kBuiltInTexts[] =
#include "l10n/texts.tsv.inc"
    ;

// The views point into the caller's text and copy nothing. Empty fields are kept, so the count
// stays true to the tabs: "a", two tabs and "b" give three fields, the middle one empty.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// Works on bytes before decoding: a backslash byte never occurs inside a multi-byte UTF-8
// character, so Arabic text passes through whole. The line number serves the error messages.
QString unescape(std::string_view field, size_t lineNumber) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= field.size()) {
            throw FormatError("text table line " + std::to_string(lineNumber) + ": lone backslash");
        }
        const char next = field[++i];
        if (next == 'n') {
            out.push_back('\n');
        } else if (next == '\\') {
            out.push_back('\\');
        } else {
            throw FormatError("text table line " + std::to_string(lineNumber) + ": unknown escape");
        }
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace

TextTable::TextTable(QHash<QString, LanguageMap> byLanguage) : m_byLanguage(std::move(byLanguage)) {
    // Hash order is not fixed; sorting makes the language list the same on each run. The keys
    // within a language still come in hash order.
    m_languages = m_byLanguage.keys();
    m_languages.sort();
    QSet<QString> seen;
    for (const QString& language : m_languages) {
        for (auto it = m_byLanguage[language].cbegin(); it != m_byLanguage[language].cend(); ++it) {
            if (!seen.contains(it.key())) {
                seen.insert(it.key());
                m_keys.append(it.key());
            }
        }
    }
}

std::shared_ptr<const TextTable> TextTable::builtIn() {
    // The size less one leaves out the literal's closing null, which would otherwise be read as
    // text. If parsing throws, the static stays uninitialised and the next call parses again.
    static const std::shared_ptr<const TextTable> table =
        std::make_shared<const TextTable>(parse(std::string_view(kBuiltInTexts, sizeof(kBuiltInTexts) - 1)));
    return table;
}

TextTable TextTable::parse(std::string_view tsv) {
    TextTable table;
    bool haveHeader = false;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < tsv.size()) {
        size_t end = tsv.find('\n', start);
        if (end == std::string_view::npos) {
            end = tsv.size();
        }
        std::string_view line = tsv.substr(start, end - start);
        // For a last line without a line feed, this puts start one past the end, which ends the
        // loop.
        start = end + 1;
        ++lineNumber;
        // With CRLF line ends, the carriage return would otherwise stick to the last language's
        // text, and a blank line would not count as blank.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto fields = splitFields(line);
        const auto where = [&] { return "text table line " + std::to_string(lineNumber) + ": "; };
        if (!haveHeader) {
            if (fields.size() < 2 || fields.front() != "key") {
                throw FormatError(where() + "the header must be \"key\" followed by the language codes");
            }
            for (size_t i = 1; i < fields.size(); ++i) {
                const QString language = QString::fromUtf8(fields[i].data(), static_cast<qsizetype>(fields[i].size()));
                if (language.isEmpty() || table.m_languages.contains(language)) {
                    throw FormatError(where() + "empty or repeated language code");
                }
                table.m_languages.append(language);
                table.m_byLanguage.insert(language, {});
            }
            haveHeader = true;
            continue;
        }
        // An untranslated text still needs its tab. It is stored as an empty string, which find
        // returns as a found text, so S::t does not fall back to French for it.
        if (fields.size() != static_cast<size_t>(table.m_languages.size()) + 1) {
            throw FormatError(where() + "expected " + std::to_string(table.m_languages.size() + 1) + " fields, found " +
                              std::to_string(fields.size()));
        }
        const QString key = QString::fromUtf8(fields[0].data(), static_cast<qsizetype>(fields[0].size()));
        if (key.isEmpty()) {
            throw FormatError(where() + "empty key");
        }
        // Looking in the first language is enough, since each accepted line puts its key into all
        // of them. The header check guarantees that there is a first one.
        if (table.m_byLanguage[table.m_languages.front()].contains(key)) {
            throw FormatError(where() + "repeated key " + key.toStdString());
        }
        table.m_keys.append(key);
        for (qsizetype i = 0; i < table.m_languages.size(); ++i) {
            table.m_byLanguage[table.m_languages[i]].insert(key,
                                                            unescape(fields[static_cast<size_t>(i) + 1], lineNumber));
        }
    }
    if (!haveHeader) {
        throw FormatError("text table: no header line");
    }
    return table;
}

// The pointer leads into the table's own storage: it holds while the table lives and is not
// changed or assigned to.
const QString* TextTable::find(const QString& language, const QString& key) const {
    const auto languageIt = m_byLanguage.constFind(language);
    if (languageIt == m_byLanguage.cend()) {
        return nullptr;
    }
    const auto textIt = languageIt->constFind(key);
    return textIt == languageIt->cend() ? nullptr : &*textIt;
}

}  // namespace corvel
