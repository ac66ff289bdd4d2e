/*
 * Cuts typed text to a length; a note first loses its blank lines, so that they do not use up the
 * allowance.
 */
#include "core/text_limits.h"

#include <QStringList>

namespace corvel {

QString TextLimits::capped(const QString& text, int max) {
    if (text.size() <= max) {
        return text;
    }
    qsizetype end = max;
    // With max 5 and a high surrogate at index 4, the cut falls at 4 and drops the whole pair.
    if (end > 0 && text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return text.left(end);
}

QString TextLimits::cappedNote(const QString& text, int max) {
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : unified) {
        if (c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar(0x0b) ||
            c == QChar(0x0c) || c == QChar(0x85)) {
            c = QLatin1Char('\n');
        }
    }
    QStringList lines;
    for (const QString& line : unified.split(QLatin1Char('\n'))) {
        // Lines of spaces alone count as blank; the kept lines retain their indentation.
        if (!line.trimmed().isEmpty()) {
            lines.append(line);
        }
    }
    return capped(lines.join(QLatin1Char('\n')), max);
}

}  // namespace corvel
