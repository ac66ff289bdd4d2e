/*
 * Turns numbers, amounts, quantities and times into display text, and reads typed numbers and
 * server date-times back. The functions keep no state. An amount goes from money to number, which
 * rounds with floatRound and then groups the digits that fixed writes; qty has its own shorter
 * path. Names and joined parts are wrapped in Unicode isolate marks so that text of mixed
 * direction keeps its order.
 */
#include "core/fmt.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/float_round.h"

namespace corvel {

namespace {

std::string fixed(double value, int decimals) {
    // Has room for the 309 integer digits of the largest double; a text that still does not fit
    // comes back as "0".
    char buffer[512];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) {
        return "0";
    }
    std::string text(buffer, end);
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1);  // no "-0"
    }
    return text;
}

bool isEnglish(const QString& language) {
    return language == QLatin1String("en");
}

}  // namespace

double Fmt::unit(int decimals) {
    if (decimals <= 0) {
        return 1;
    }
    // Parsing the decimal text gives the double nearest to it, 0.01 for two places, with no error
    // built up by repeated division.
    const std::string text = "1e-" + std::to_string(decimals);
    double value = 1;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

QString Fmt::two(int n) {
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

QString Fmt::number(const QString& language, double value, int decimals) {
    const double step = unit(decimals);
    // The absolute value is rounded and the sign put back only if something is left, so -0.004 at
    // two places shows as "0.00".
    const double rounded = floatRound(std::fabs(value), step);
    const bool negative = value < 0 && rounded != 0;

    const std::string text = fixed(rounded, decimals > 0 ? decimals : 0);
    const size_t point = text.find('.');
    const std::string integerDigits = text.substr(0, point);
    const std::string decimalDigits = point == std::string::npos ? std::string() : text.substr(point + 1);

    const bool english = isEnglish(language);
    const QChar groupSeparator = english ? QChar(u',') : QChar(narrowNoBreakSpace);
    QString result;
    result.reserve(static_cast<qsizetype>(text.size() + integerDigits.size() / 3 + 2));
    if (negative) {
        result += QLatin1Char('-');
    }
    const size_t count = integerDigits.size();
    for (size_t i = 0; i < count; ++i) {
        // A separator goes in when the digits still to write are a multiple of three: for
        // "1234567" that is at i = 1 and i = 4.
        if (i > 0 && (count - i) % 3 == 0) {
            result += groupSeparator;
        }
        result += QLatin1Char(integerDigits[i]);
    }
    if (!decimalDigits.empty()) {
        result += english ? QLatin1Char('.') : QLatin1Char(',');
        result += QString::fromLatin1(decimalDigits.data(), static_cast<qsizetype>(decimalDigits.size()));
    }
    return result;
}

QString Fmt::money(double amount, const CurrencyInfo& currency, const QString& language) {
    // A position other than "before" puts the symbol after the number.
    const QString n = number(language, amount, currency.decimalPlaces);
    const QString text = currency.position == QLatin1String("before") ? currency.symbol + QLatin1Char(' ') + n
                                                                      : n + QLatin1Char(' ') + currency.symbol;
    if (currency.symbol.isRightToLeft()) {
        // A symbol in a right-to-left script would lay the amount out in that direction, the minus sign carried to
        // the far side of the digits and the symbol to the other side ("0,20- د.م."): the amount reads left to
        // right, as with a Latin symbol.
        return QChar(0x2066) + text + QChar(0x2069);
    }
    return text;
}

QString Fmt::isolated(const QString& text) {
    return QChar(0x2068) + text + QChar(0x2069);
}

QString Fmt::joined(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty()) {
            kept << isolated(part);
        }
    }
    return kept.join(separator);
}

QString Fmt::codedName(const QString& code, const QString& name) {
    if (code.isEmpty()) {
        return isolated(name);
    }
    return QLatin1Char('[') + isolated(code) + QStringLiteral("] ") + isolated(name);
}

QString Fmt::displayName(const QString& serverName) {
    if (serverName.startsWith(QLatin1Char('['))) {
        const qsizetype close = serverName.indexOf(QLatin1Char(']'));
        // At least one character must stand between the brackets: "[A1] Sugar" has close = 3 and
        // yields "A1" and "Sugar", while "[] Sugar" is isolated whole.
        if (close > 1) {
            return codedName(serverName.mid(1, close - 1), serverName.mid(close + 1).trimmed());
        }
    }
    return isolated(serverName);
}

// Whole quantities show no decimals, others at most three. Digits are not grouped, and the
// rounding is that of std::to_chars, not floatRound.
QString Fmt::qty(double quantity, const QString& language) {
    std::string text;
    if (quantity == std::nearbyint(quantity)) {
        text = fixed(quantity, 0);
    } else {
        text = fixed(quantity, 3);
        // Zeros go first, then the point they leave bare: 9.9999 is written "10.000", becomes
        // "10." and then "10". The point stops the loop before it reaches the integer's own zero.
        while (text.ends_with('0')) {
            text.pop_back();
        }
        if (text.ends_with('.')) {
            text.pop_back();
        }
        if (text == "-0") {
            text = "0";
        }
    }
    QString result = QString::fromStdString(text);
    if (!isEnglish(language)) {
        result.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return result;
}

QString Fmt::date(const QDateTime& t) {
    const QDate d = t.toLocalTime().date();
    return two(d.day()) + QLatin1Char('/') + two(d.month()) + QLatin1Char('/') + QString::number(d.year());
}

QString Fmt::time(const QDateTime& t) {
    const QTime clock = t.toLocalTime().time();
    return two(clock.hour()) + QLatin1Char(':') + two(clock.minute());
}

QString Fmt::dateTime(const QDateTime& t) {
    return date(t) + QLatin1Char(' ') + time(t);
}

QString Fmt::odooUtc(const QDateTime& t) {
    // Date and clock are both taken after the conversion, since the UTC day can differ from the
    // local one.
    const QDateTime utc = t.toUTC();
    const QDate d = utc.date();
    const QTime c = utc.time();
    return QString::number(d.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + two(d.month()) +
           QLatin1Char('-') + two(d.day()) + QLatin1Char(' ') + two(c.hour()) + QLatin1Char(':') + two(c.minute()) +
           QLatin1Char(':') + two(c.second());
}

std::optional<QDateTime> Fmt::parseOdoo(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QString iso = text;
    const qsizetype space = iso.indexOf(QLatin1Char(' '));
    if (space >= 0) {
        iso[space] = QLatin1Char('T');
    }
    // Marks the text as UTC; without the "Z" Qt would read it as local time.
    iso += QLatin1Char('Z');
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toUTC();
}

std::optional<QDateTime> Fmt::parseOdoo(const Json& value) {
    // Asking a JSON value of another type for a string throws, so false or a number is turned away
    // first.
    if (!value.is_string()) {
        return std::nullopt;
    }
    return parseOdoo(QString::fromStdString(value.get<std::string>()));
}

std::optional<double> Fmt::parseNumber(const QString& text) {
    QString cleaned = text.trimmed();
    cleaned.remove(QChar(narrowNoBreakSpace));
    cleaned.remove(QLatin1Char(' '));
    // "1 234,50" now reads "1234.50", while "1,234.50" has two points and is refused below,
    // because from_chars stops at the second.
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    if (cleaned.isEmpty()) {
        return std::nullopt;
    }
    const std::string s = cleaned.toStdString();
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (*begin == '+') {
        ++begin;  // from_chars takes no plus sign
        // from_chars takes a minus sign itself, so "+-5" would pass as -5 without this test.
        if (begin == end || *begin == '-') {
            return std::nullopt;
        }
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // Stopping short of the end means trailing text, as in "12kg". from_chars also accepts "inf"
    // and "nan", hence the finite test.
    if (ec != std::errc{} || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace corvel
