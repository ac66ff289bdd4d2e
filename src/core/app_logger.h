#pragma once

#include <qcoro/qcorotask.h>

#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/log_entry.h"
#include "core/logger.h"

namespace corvel {

// The application log: masks each entry, keeps the most recent ones in memory and appends them to one file per
// local day ("corvel-pos-YYYY-MM-DD.log"). Nothing here ever fails its caller.
class AppLogger final : public Logger {
public:
    static constexpr int maxEntries = 500;
    static constexpr int maxStackLines = 12;

    AppLogger(QString directory, int keepDays, LogLevel minLevel, const Clock& clock);
    ~AppLogger() override;
    AppLogger(const AppLogger&) = delete;
    AppLogger& operator=(const AppLogger&) = delete;

    const QString& directory() const { return m_directory; }
    int keepDays() const { return m_keepDays; }
    LogLevel minLevel() const { return m_minLevel; }

    // Creates the folder and deletes day files older than keepDays. Never raises: when the folder cannot be made or
    // listed (a file stands in its place), the log goes to standard error from then on, and says so there.
    QCoro::Task<void> init();
    // True once the log writes to standard error instead of its folder.
    bool toStandardError() const;

    void debug(const QString& message) override;
    void info(const QString& message) override;
    void warning(const QString& message) override;
    void error(const QString& message, const QString& error, const QString& stackTrace = {}) override;

    // The kept entries, oldest first.
    QList<LogEntry> recent() const;
    // The local date ("YYYY-MM-DD") of the open day file, if any.
    std::optional<QString> openDay() const;

    static QString fileNameFor(const QString& day);

private:
    void log(LogLevel level, const QString& text);
    void writeLine(const LogEntry& entry);
    void deleteOldFiles();

    QString m_directory;
    int m_keepDays;
    LogLevel m_minLevel;
    const Clock& m_clock;
    // Guards the entries and the file; the log may be written from worker threads as well.
    mutable QMutex m_mutex;
    QList<LogEntry> m_entries;
    std::unique_ptr<QFile> m_sink;
    std::optional<QString> m_day;
    bool m_toStandardError = false;
};

}  // namespace corvel
