#pragma once

#include <QString>
#include <optional>

namespace corvel {

// The working state of the number dialog: the typed text, its value, whether OK may close with it, and what
// the display shows.
class NumberEntry {
public:
    NumberEntry(std::optional<double> initial, std::optional<double> max, std::optional<double> hint);

    const QString& text() const { return m_text; }
    void setText(QString text) { m_text = std::move(text); }

    // The typed number: none when empty or unreadable; a text ending with "." reads as the number before it.
    std::optional<double> value() const;
    // A number that is not above the maximum.
    bool valid() const;

    // What the display shows: the text with the language's decimal separator, else the hint, else "0".
    QString displayText(const QString& language) const;
    bool showsHint() const { return m_text.isEmpty() && m_hint.has_value(); }

    // A whole value without decimals, else up to three decimals without trailing zeros; empty for none.
    static QString textOf(std::optional<double> value);

private:
    QString m_text;
    std::optional<double> m_max;
    std::optional<double> m_hint;
};

}  // namespace corvel
