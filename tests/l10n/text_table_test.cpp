/*
 * Holds the built-in text table to its expected content and checks the parser that reads such
 * tables. Most tests walk the table's keys and read each text through the helpers below, comparing
 * keys, counts and wording with the lists in text_table_data.h or with numbers written here.
 * Others apply rules to the texts themselves: none empty, the same placeholders in each language,
 * signs kept with their figures in Arabic. The last two feed small strings to TextTable::parse, so
 * they do not depend on the built-in content.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "core/app_exception.h"
#include "core/format_error.h"
#include "l10n/text_table.h"
#include "text_table_data.h"

using namespace corvel;

namespace {

const QStringList kLanguages = {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("ar")};

// The reference owns nothing, so the built-in table has to stay alive after the pointer returned
// by builtIn() is gone.
const TextTable& table() {
    return *TextTable::builtIn();
}

// A missing entry reads as an empty string, which the test for empty texts then reports by key and
// language instead of crashing on a null pointer.
QString text(const QString& language, const QString& key) {
    const QString* found = table().find(language, key);
    return found != nullptr ? *found : QString();
}

// Sorted because word order differs between languages, with repeats kept: "{b} {a} {b}" gives {a},
// {b}, {b}. Two texts match only if they use each placeholder equally often.
QStringList placeholders(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\{[a-z_]+\\}"));
    QStringList names;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        names.append(it.next().captured());
    }
    names.sort();
    return names;
}

}  // namespace

TEST(TextTable, HoldsExactlyTheKeysOfEveryGroupInOrder) {
    QStringList expected;
    for (const auto& group : test::kKeyGroups) {
        const QStringList entries = QString::fromUtf8(group.entries).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The count is checked per group so that a slip is reported under its prefix, not just as
        // a wrong total.
        EXPECT_EQ(static_cast<std::size_t>(entries.size()), group.count) << group.prefix;
        for (const QString& entry : entries) {
            expected.append(QString::fromUtf8(group.prefix) + QLatin1Char('.') + entry);
        }
    }
    EXPECT_EQ(expected.size(), 1263);
    EXPECT_EQ(table().keys(), expected);
    // Catches a key repeated in the expected list and the table alike, which the comparison above
    // would accept. The begin and end come from two calls, so both must refer to the same list.
    EXPECT_EQ(QSet<QString>(table().keys().cbegin(), table().keys().cend()).size(), 1263);
}

TEST(TextTable, CountsKeysPerFirstWord) {
    const std::pair<const char*, int> counts[] = {
        {"common", 11}, {"conn", 24}, {"config", 6}, {"sync", 10}, {"cashier", 5}, {"session", 16}, {"close", 16},
        {"cash", 13}, {"pos", 109}, {"stock", 1}, {"pay", 35}, {"sale", 22}, {"print", 94}, {"doc", 45}, {"orders", 61},
        {"cust", 17}, {"menu", 9}, {"status", 4}, {"lock", 5}, {"notice", 24}, {"set_aside", 31}, {"startfail", 13},
        {"settings", 119}, {"vk", 4}, {"keys", 31}, {"so", 20}, {"proforma", 4}, {"labels", 88}, {"perm", 40},
        {"err", 118}, {"theme", 11}, {"product", 23}, {"terminal", 32}, {"slip", 17}, {"report", 41}, {"cost", 5},
        {"margin", 4}, {"diag", 19}, {"error", 5}, {"screens", 33}, {"cd", 7}, {"loyalty", 20}, {"support", 1},
        {"db", 46}, {"relogin", 4},
    };
    QHash<QString, int> actual;
    for (const QString& key : table().keys()) {
        // Only the part before the first dot counts, so a key such as "err.api.X" is added to
        // "err".
        ++actual[key.section(QLatin1Char('.'), 0, 0)];
    }
    int total = 0;
    for (const auto& [prefix, count] : counts) {
        // value() gives 0 for an absent word without inserting it, unlike operator[], so the size
        // checked at the end still counts only words found in the table.
        EXPECT_EQ(actual.value(QString::fromUtf8(prefix)), count) << prefix;
        total += count;
    }
    EXPECT_EQ(total, 1263);
    // A first word that is in the table but not listed above shows up here.
    EXPECT_EQ(actual.size(), static_cast<qsizetype>(std::size(counts)));
}

TEST(TextTable, EveryKeyHasATextInEachLanguage) {
    EXPECT_EQ(QSet<QString>(table().languages().cbegin(), table().languages().cend()),
              QSet<QString>(kLanguages.cbegin(), kLanguages.cend()));
    for (const QString& key : table().keys()) {
        for (const QString& language : kLanguages) {
            const QString value = text(language, key);
            EXPECT_FALSE(value.trimmed().isEmpty()) << key.toStdString() << " " << language.toStdString();
            // Spaces or line breaks at either end of a text are refused as well.
            EXPECT_EQ(value, value.trimmed()) << key.toStdString() << " " << language.toStdString();
        }
    }
}

TEST(TextTable, ThreeLanguagesCarryTheSamePlaceholders) {
    int withPlaceholders = 0;
    for (const QString& key : table().keys()) {
        // French is the reference that the other two languages are compared with.
        const QStringList french = placeholders(text(QStringLiteral("fr"), key));
        EXPECT_EQ(placeholders(text(QStringLiteral("en"), key)), french) << key.toStdString();
        EXPECT_EQ(placeholders(text(QStringLiteral("ar"), key)), french) << key.toStdString();
        // A brace that is not a well-formed placeholder would show up on screen as written.
        for (const QString& language : kLanguages) {
            const QString value = text(language, key);
            // For example "{Name}" has one opening brace but no match for the lower-case pattern,
            // so 1 differs from 0.
            EXPECT_EQ(value.count(QLatin1Char('{')), placeholders(value).size()) << key.toStdString();
        }
        withPlaceholders += french.isEmpty() ? 0 : 1;
    }
    // If a placeholder vanished from all three languages at once, the comparisons above would
    // still agree; this total would change.
    EXPECT_EQ(withPlaceholders, 173);
}

// In a right-to-left line, a sign, a leading dot or a percent sign beside a figure or a Latin word has no direction
// of its own and is laid out with the Arabic around it: "-{spent}" reads "100-", ".ttf" reads "ttf.", "100 %" reads
// "% 100". The Arabic texts keep such a figure and its signs in one left-to-right isolate.
TEST(TextTable, ArabicKeepsSignsWithTheirFigures) {
    // An opening brace counts as a figure because a placeholder is replaced by a value before the
    // text is shown.
    const auto latinOrFigure = [](QChar c) {
        return c.isDigit() || (c.unicode() < 0x80 && c.isLetter()) || c == QLatin1Char('{');
    };
    const auto figureEnd = [](QChar c) { return c.isDigit() || c == QLatin1Char('}'); };
    for (const QString& key : table().keys()) {
        const QString value = text(QStringLiteral("ar"), key);
        int depth = 0;
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value[i];
            // U+2066 to U+2068 open a directional isolate and U+2069 closes it. Characters inside
            // one are skipped, as the surrounding text cannot reorder them.
            if (c.unicode() >= 0x2066 && c.unicode() <= 0x2068) {
                ++depth;
                continue;
            }
            if (c.unicode() == 0x2069) {
                // Kept at zero or above, so that a closing mark without an opening one does not
                // make the next isolate count as outside.
                depth = std::max(0, depth - 1);
                continue;
            }
            if (depth > 0) {
                continue;
            }
            // At either end of the text this is a null character, neither letter nor digit, so a
            // sign that opens the text is still checked.
            const QChar before = i > 0 ? value[i - 1] : QChar();
            const QChar after = i + 1 < value.size() ? value[i + 1] : QChar();
            // A prefix: the sign starts the figure (a letter or figure before it would carry it along).
            const bool prefix = QStringLiteral("+-\u2212*.").contains(c) && latinOrFigure(after) &&
                                !(before.unicode() < 0x80 && before.isLetterOrNumber()) && before != QLatin1Char('}');
            // In "100 %" the sign is at index 4, the space at 3 and the last digit at 2. The i > 1
            // test keeps i - 2 from going below zero.
            const bool percent =
                c == QLatin1Char('%') &&
                (figureEnd(before) || (before == QLatin1Char(' ') && i > 1 && figureEnd(value[i - 2])));
            EXPECT_FALSE(prefix || percent)
                << key.toStdString() << ": \"" << value.mid(std::max<qsizetype>(0, i - 6), 14).toStdString() << "\"";
        }
    }
}

TEST(TextTable, FixedTextsAreWordForWord) {
    for (const auto& fixed : test::kFixedTexts) {
        const QString key = QString::fromUtf8(fixed.key);
        // A null means that this entry does not fix the wording in that language; compared anyway,
        // it would demand an empty text.
        if (fixed.fr != nullptr) {
            EXPECT_EQ(text(QStringLiteral("fr"), key), QString::fromUtf8(fixed.fr)) << fixed.key;
        }
        if (fixed.en != nullptr) {
            EXPECT_EQ(text(QStringLiteral("en"), key), QString::fromUtf8(fixed.en)) << fixed.key;
        }
    }
}

// Codes from all() have their text under "err." and module codes under "err.api.". The fixed count
// of 66 makes a module code added or removed show up here.
TEST(TextTable, EveryErrorCodeHasItsText) {
    for (const QString& code : ErrorCode::all()) {
        EXPECT_TRUE(table().keys().contains(QStringLiteral("err.") + code)) << code.toStdString();
    }
    EXPECT_EQ(ErrorCode::moduleCodes().size(), 66);
    for (const QString& code : ErrorCode::moduleCodes()) {
        EXPECT_TRUE(table().keys().contains(QStringLiteral("err.api.") + code)) << code.toStdString();
    }
}

TEST(TextTable, ParseReadsEscapesCommentsAndBlankLines) {
    // The doubled backslashes give the parser a backslash and a letter, which it turns into a line
    // break or a single backslash. The input also has a comment before the header, a blank line,
    // one CRLF ending and a last line with no ending.
    const TextTable parsed = TextTable::parse(
        "# a comment\n"
        "key\tfr\ten\n"
        "\n"
        "a.one\tUn\\nDeux\tOne\\\\Two\r\n"
        "a.two\tDeux\tTwo");
    EXPECT_EQ(parsed.keys(), QStringList({"a.one", "a.two"}));
    EXPECT_EQ(*parsed.find("fr", "a.one"), "Un\nDeux");
    EXPECT_EQ(*parsed.find("en", "a.one"), "One\\Two");
    EXPECT_EQ(*parsed.find("en", "a.two"), "Two");
    // A language absent from the header and an unknown key both give null, with no fallback at
    // this level.
    EXPECT_EQ(parsed.find("ar", "a.one"), nullptr);
    EXPECT_EQ(parsed.find("en", "a.three"), nullptr);
}

TEST(TextTable, ParseRefusesMalformedLines) {
    // Each input breaks one rule, so a parser that drops a check fails on that line alone. A
    // backslash followed by t is refused too: a tab separates fields and has no escape.
    const char* bad[] = {
        "",                               // no header
        "fr\ten\na\tA\tB",                // header without "key"
        "key\tfr\tfr\na\tA\tB",           // repeated language
        "key\tfr\ten\na\tA",              // missing field
        "key\tfr\ten\na\tA\tB\tC",        // extra field
        "key\tfr\ten\n\tA\tB",            // empty key
        "key\tfr\ten\na\tA\tB\na\tC\tD",  // repeated key
        "key\tfr\ten\na\tA\\t\tB",        // unknown escape
        "key\tfr\ten\na\tA\\\tB",         // lone backslash at the end of a field
    };
    for (const char* input : bad) {
        EXPECT_THROW(TextTable::parse(input), FormatError) << input;
    }
}
