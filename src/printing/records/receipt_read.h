#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace corvel {

// The reading rules of receipts, from the server's order records and from their own stored form. Unlike the
// lenient record readers, a value of the wrong kind is an error (JsonTypeError): a receipt is never built from
// half-understood data. Odoo sends an empty text field as false, so false reads as the empty text like null does.
class ReceiptRead {
public:
    // No sale comes near: a larger figure is damage or a bad answer, which would print as "inf" or hundreds of
    // digits. Every reader of amounts, the till's own and the server's, bounds them alike.
    static constexpr double kMaxFigure = 1e13;

    // Absent, null or false: the empty text; text: itself; anything else raises.
    static QString text(const Json& map, std::string_view key);
    // Like text, but null gives none (the stored form of "no value").
    static std::optional<QString> optionalText(const Json& map, std::string_view key);
    static QString requiredText(const Json& map, std::string_view key);
    // Absent or null: the fallback; an integer or a real below 10^13 in size: its value; anything else raises.
    static double number(const Json& map, std::string_view key, double fallback);
    static double requiredNumber(const Json& map, std::string_view key);
    // Absent or null: empty; a list of texts: them; anything else raises.
    static QStringList texts(const Json& map, std::string_view key);
    // Absent or null: an empty list when optional, else an error; a list of maps: it; anything else raises.
    static const Json& maps(const Json& map, std::string_view key, bool required);
};

}  // namespace corvel
