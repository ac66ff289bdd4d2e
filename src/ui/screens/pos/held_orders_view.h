#pragma once

#include <QString>
#include <optional>

namespace corvel {

// The numbering and keys of the held-sales dialog: rows 1 to 9 carry their number and answer its digit key, later
// rows a bullet; Enter resumes the last row, the most recently parked sale.
class HeldOrdersView {
public:
    static constexpr int kNumbered = 9;

    // The badge of the row at index (0-based).
    static QString badge(int index);
    // The row a key press resumes: its text is one digit 1-9 naming an existing row, or Enter of the main
    // keyboard with a non-empty list. None for every other key.
    static std::optional<int> rowForKey(const QString& text, bool enter, int count);
};

}  // namespace corvel
