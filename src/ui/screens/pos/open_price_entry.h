#pragma once

#include <QString>
#include <optional>

namespace corvel {

// The open-price dialog's fields and keypad, without widgets. The keypad writes into the quantity once that field
// took the focus, and keeps doing so until the price field takes it back.
class OpenPriceEntry {
public:
    enum class Field { price, quantity };
    struct Line {
        double price = 0;
        double qty = 1;
    };

    // The price and quantity as typed: none (error "pos.open_price_invalid") for a missing or unreadable price or a
    // quantity of 0; an empty or unreadable quantity counts as 1.
    static std::optional<Line> parse(const QString& priceText, const QString& qtyText);
    // The line's name: the description when it holds more than blanks, else the default given.
    static QString lineName(const QString& description, const QString& defaultName);
    // "-" added in front, or taken away.
    static QString toggledSign(const QString& text);

    const QString& price() const { return m_price; }
    const QString& qty() const { return m_qty; }
    void setPrice(const QString& text) { m_price = text; }
    void setQty(const QString& text) { m_qty = text; }
    void focused(Field field);
    Field keypadTarget() const { return m_keypadOnQty ? Field::quantity : Field::price; }
    const QString& targetText() const { return keypadTarget() == Field::quantity ? m_qty : m_price; }
    // The target's text as the keypad shows it (a decimal point, never a comma).
    QString keypadText() const;
    // A keypad key's new text goes to the target and clears the error.
    void keypad(const QString& text);
    void toggleSign() { keypad(toggledSign(targetText())); }
    // The line to add, or none with the error set.
    std::optional<Line> submit();
    const std::optional<QString>& errorKey() const { return m_errorKey; }

private:
    QString m_price;
    QString m_qty = QStringLiteral("1");
    bool m_keypadOnQty = false;
    std::optional<QString> m_errorKey;
};

}  // namespace corvel
