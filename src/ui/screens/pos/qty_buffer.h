#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace corvel {

// The quantity a cashier types on the numeric keypad for the selected cart line: the typed number replaces the
// line's quantity 120 ms after the last key, Enter keeps it, Escape (or a scan) puts the former quantity back. A
// return line stays a return line. Times are key-event times in microseconds.
class QtyBuffer {
public:
    using Micros = std::chrono::microseconds;

    static constexpr int kApplyDelayMs = 120;
    static constexpr Micros kRestartAfter{3'000'000};
    static constexpr int kMaxChars = 8;

    // A quantity to write onto a line.
    struct Write {
        QString line;
        double qty = 0;
        bool operator==(const Write&) const = default;
    };

    // One keypad character ("0".."9" or ".") for line, whose quantity is now lineQty. A new buffer starts for
    // another line, after a pause of more than 3 s, or when the line's quantity changed since the buffer wrote
    // it. True when the character was taken (the caller then waits 120 ms and applies).
    bool type(const QString& line, QChar character, double lineQty, Micros now);
    // The buffer's number as the line's new quantity; none when empty, unreadable or 0.
    std::optional<Write> apply();
    // Drops the last character. While characters are left the caller applies at once; an emptied buffer is
    // cancelled and the result is the former quantity to put back, if one was written.
    struct Backspace {
        bool emptied = false;
        std::optional<Write> write;
    };
    Backspace backspace(Micros now);
    // Enter: applies now and ends the buffer, keeping the quantity.
    std::optional<Write> commit();
    // Escape, or a scan: ends the buffer; the result puts back the quantity the line had before, when the buffer
    // had written one.
    std::optional<Write> cancel();
    // Forgets everything without undoing (the screen goes away).
    void drop();

    bool isEmpty() const { return m_text.isEmpty(); }
    const QString& text() const { return m_text; }
    const std::optional<QString>& line() const { return m_line; }

private:
    QString m_text;
    std::optional<QString> m_line;
    std::optional<double> m_base;
    std::optional<double> m_applied;
    std::optional<Micros> m_lastKey;
};

}  // namespace corvel
