#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace corvel {

// Cuts the bytes of a display connection into lines. A line ends at a line feed, a carriage return, or both in
// that order. Bytes that are not UTF-8, or a line longer than the cap, break the stream: the reader then gives
// nothing more and the connection is to be dropped.
class DisplayLineReader {
public:
    static constexpr qsizetype maxLineBytes = qsizetype{16} * 1024 * 1024;
    // Before the other side proved the token: its welcome is about 150 bytes, and whatever squats on the port
    // after a crash must not make this process buffer megabytes before it is dropped.
    static constexpr qsizetype maxLineBeforeProof = 4096;

    explicit DisplayLineReader(qsizetype maxLine = maxLineBytes) : m_maxLine(maxLine) {}

    // Applies to the line being read and those after it.
    void setMaxLine(qsizetype maxLine) { m_maxLine = maxLine; }
    qsizetype maxLine() const { return m_maxLine; }

    // The lines completed by these bytes, in order, without their ends.
    QList<QByteArray> feed(QByteArrayView bytes);
    bool failed() const { return m_failed; }

private:
    bool accept(QByteArray& line);

    qsizetype m_maxLine;
    QByteArray m_partial;
    bool m_afterCarriageReturn = false;
    bool m_failed = false;
};

}  // namespace corvel
