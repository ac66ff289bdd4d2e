/*
 * Splits a byte stream that arrives in arbitrary pieces into lines, keeping the unfinished tail in
 * m_partial until a later feed ends it. Each finished line passes accept, which checks its length
 * and encoding. A failure is permanent, and the failing call also drops the lines it had already
 * completed.
 */
#include "customer_display/display_line_reader.h"

#include <QStringDecoder>
#include <utility>

namespace corvel {

QList<QByteArray> DisplayLineReader::feed(QByteArrayView bytes) {
    QList<QByteArray> lines;
    if (m_failed) {
        return lines;
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') {
            m_afterCarriageReturn = false;
            continue;
        }
        // The pair counts as one end even when split over two calls: "a\r" and then "\nb\n" give
        // "a" and "b", with no empty line between.
        const bool secondHalfOfCrLf = c == '\n' && m_afterCarriageReturn && i == start && m_partial.isEmpty();
        m_afterCarriageReturn = c == '\r';
        if (secondHalfOfCrLf) {
            start = i + 1;
            continue;
        }
        m_partial.append(bytes.sliced(start, i - start));
        start = i + 1;
        if (!accept(m_partial)) {
            return {};
        }
        lines.append(std::exchange(m_partial, QByteArray()));
    }
    m_partial.append(bytes.sliced(start));
    // The unfinished tail is capped too, so a line that never ends cannot grow the buffer without
    // limit.
    if (m_partial.size() > m_maxLine) {
        m_failed = true;
        m_partial.clear();
        return {};
    }
    return lines;
}

bool DisplayLineReader::accept(QByteArray& line) {
    // Line ends never occur inside a UTF-8 sequence, so checking each line checks the whole stream.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(line);
    (void)text;
    if (line.size() > m_maxLine || decoder.hasError()) {
        m_failed = true;
        m_partial.clear();
        return false;
    }
    return true;
}

}  // namespace corvel
