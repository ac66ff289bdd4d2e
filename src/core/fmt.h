#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/currency_info.h"
#include "core/json.h"

namespace corvel {

// Every user-visible number, amount, quantity, date and time. Only "en" uses English separators; every other
// language code formats the French way (groups of three with U+202F, decimal comma).
class Fmt {
public:
    static QString number(const QString& language, double value, int decimals = 2);
    static QString money(double amount, const CurrencyInfo& currency, const QString& language);
    static QString qty(double quantity, const QString& language);
    // The text between first-strong isolate marks, so an amount or a reference placed in a sentence of the other
    // direction keeps its own order ("200,00 DH" inside an Arabic line).
    static QString isolated(const QString& text);
    // Parts taken from data (a phone number, a city, a time, a printer's name) joined by a separator, each in its
    // own isolate, so that the separator stays between the right neighbours in either direction. Empty parts
    // are left out.
    static QString joined(const QStringList& parts, const QString& separator);
    // "[code] name", code and name each isolated; the name alone when there is no code.
    static QString codedName(const QString& code, const QString& name);
    // A name as the server shows it, "[P000016] Sucre 16": its bracketed code and the name each isolated.
    static QString displayName(const QString& serverName);
    static QString date(const QDateTime& t);      // DD/MM/YYYY, local time
    static QString time(const QDateTime& t);      // HH:MM, local time
    static QString dateTime(const QDateTime& t);  // DD/MM/YYYY HH:MM, local time
    // The server's date-time text: "YYYY-MM-DD HH:MM:SS" in UTC.
    static QString odooUtc(const QDateTime& t);
    // The server's text read as UTC; none for anything else (false, a number, empty text, unparseable text).
    static std::optional<QDateTime> parseOdoo(const Json& value);
    static std::optional<QDateTime> parseOdoo(const QString& text);
    // Lenient: spaces and U+202F dropped, "," read as "."; none when not a finite decimal number.
    static std::optional<double> parseNumber(const QString& text);

    static constexpr char16_t narrowNoBreakSpace = u'\u202F';

private:
    static double unit(int decimals);
    static QString two(int n);
};

}  // namespace corvel
