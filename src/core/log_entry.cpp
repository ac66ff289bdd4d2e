/*
 * Formats a recorded entry as a line of text. toString() joins timeText(), the padded level name
 * and the message; timeText() builds the date and time from zero-padded numbers.
 */
#include "core/log_entry.h"

#include <cstdlib>

namespace corvel {

namespace {

QString padded(int value, int width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

}  // namespace

QString logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return QStringLiteral("DEBUG");
        case LogLevel::info:
            return QStringLiteral("INFO");
        case LogLevel::warning:
            return QStringLiteral("WARNING");
        case LogLevel::error:
            return QStringLiteral("ERROR");
    }
    // Reached only when level holds a value outside the enumerators, as a cast can produce.
    return QStringLiteral("INFO");
}

QString logLevelText(LogLevel level) {
    return QStringLiteral("LogLevel.") + logLevelName(level).toLower();
}

QString LogEntry::timeText() const {
    const QDateTime local = m_time.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const int year = date.year();
    QString text;
    if (year >= 0 && year <= 9999) {
        text = padded(year, 4);
    } else {
        // The sign is written first and the absolute value padded after it, so year 12026 gives
        // +012026 and year -5 gives -000005.
        text = (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(std::abs(year), 6);
    }
    text += QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-') + padded(date.day(), 2) + QLatin1Char('T') +
            padded(time.hour(), 2) + QLatin1Char(':') + padded(time.minute(), 2) + QLatin1Char(':') +
            padded(time.second(), 2) + QLatin1Char('.') + padded(time.msec(), 3);
    // QDateTime keeps milliseconds only, so the microsecond digits (written only when not zero) never appear.
    return text;
}

QString LogEntry::toString() const {
    // Seven is the length of WARNING, the longest name, so messages start in one column.
    return timeText() + QLatin1Char(' ') + logLevelName(m_level).leftJustified(7, QLatin1Char(' ')) + QLatin1Char(' ') +
           m_message;
}

}  // namespace corvel
