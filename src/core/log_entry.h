#pragma once

#include <QDateTime>
#include <QString>

#include "core/logger.h"

namespace corvel {

// The level's name as it appears in a log line, e.g. "WARNING".
QString logLevelName(LogLevel level);
// The level's text form, e.g. "LogLevel.warning".
QString logLevelText(LogLevel level);

// One recorded entry; its message is already masked.
class LogEntry {
public:
    LogEntry(QDateTime time, LogLevel level, QString message)
        : m_time(std::move(time)), m_level(level), m_message(std::move(message)) {}

    const QDateTime& time() const { return m_time; }
    LogLevel level() const { return m_level; }
    const QString& message() const { return m_message; }

    // The entry's local time in ISO-8601 extended form without a zone, e.g. "2026-12-13T09:05:01.250".
    QString timeText() const;
    // One line of the log file (without its line feed): time, level padded to 7 characters, message.
    QString toString() const;

private:
    QDateTime m_time;
    LogLevel m_level;
    QString m_message;
};

}  // namespace corvel
