/*
 * Keeps the typed price and quantity as text and turns them into numbers only on submit. Keypad
 * input goes to whichever field was focused last, and a failed submit leaves an error key for the
 * dialog to show.
 */
#include "ui/screens/pos/open_price_entry.h"

#include "core/fmt.h"

namespace corvel {

std::optional<OpenPriceEntry::Line> OpenPriceEntry::parse(const QString& priceText, const QString& qtyText) {
    const std::optional<double> price = Fmt::parseNumber(priceText.trimmed());
    if (!price) {
        return std::nullopt;
    }
    // A quantity that cannot be read counts as 1, but a typed 0 is refused; negative values pass.
    const double qty = Fmt::parseNumber(qtyText.trimmed()).value_or(1);
    if (qty == 0) {
        return std::nullopt;
    }
    return Line{*price, qty};
}

QString OpenPriceEntry::lineName(const QString& description, const QString& defaultName) {
    return description.trimmed().isEmpty() ? defaultName : description;
}

QString OpenPriceEntry::toggledSign(const QString& text) {
    // "5" becomes "-5" and back; an empty text becomes "-", ready for digits.
    return text.startsWith(QLatin1Char('-')) ? text.mid(1) : QLatin1Char('-') + text;
}

void OpenPriceEntry::focused(Field field) {
    m_keypadOnQty = field == Field::quantity;
}

QString OpenPriceEntry::keypadText() const {
    // Works on a copy: "1,5" reaches the keypad as "1.5" while the field keeps its comma.
    QString text = targetText();
    return text.replace(QLatin1Char(','), QLatin1Char('.'));
}

void OpenPriceEntry::keypad(const QString& text) {
    (keypadTarget() == Field::quantity ? m_qty : m_price) = text;
    m_errorKey.reset();
}

std::optional<OpenPriceEntry::Line> OpenPriceEntry::submit() {
    std::optional<Line> line = parse(m_price, m_qty);
    if (!line) {
        m_errorKey = QStringLiteral("pos.open_price_invalid");
    }
    return line;
}

}  // namespace corvel
