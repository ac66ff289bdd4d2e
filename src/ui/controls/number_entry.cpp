/*
 * Keeps the typed text as the only changing state and works out the value, its validity and the
 * displayed form from it on every call, so none of them can go stale.
 */
#include "ui/controls/number_entry.h"

#include "core/fmt.h"
#include "ui/controls/keypad_reducer.h"

namespace corvel {

NumberEntry::NumberEntry(std::optional<double> initial, std::optional<double> max, std::optional<double> hint)
    : m_text(textOf(initial)), m_max(max), m_hint(hint) {}

QString NumberEntry::textOf(std::optional<double> value) {
    return value ? Fmt::qty(*value, QStringLiteral("en")) : QString();
}

std::optional<double> NumberEntry::value() const {
    QString text = m_text;
    // A point with no decimals after it is dropped: "12." reads as 12, and "-." becomes "-", which
    // is no number.
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    if (text.isEmpty() || text == QLatin1String("-")) {
        return std::nullopt;
    }
    return Fmt::parseNumber(text);
}

bool NumberEntry::valid() const {
    const auto number = value();
    // The maximum itself passes, and there is no lower bound, so a negative number passes too.
    return number.has_value() && (!m_max || *number <= *m_max);
}

QString NumberEntry::displayText(const QString& language) const {
    if (m_text.isEmpty()) {
        return m_hint ? KeypadReducer::display(textOf(m_hint), language) : QStringLiteral("0");
    }
    return KeypadReducer::display(m_text, language);
}

}  // namespace corvel
