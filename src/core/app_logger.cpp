/*
 * Masks each message, keeps it in a bounded list in memory and appends it to the file of its day,
 * or writes it to standard error once init() has found the folder unusable. The four level methods
 * all end in log(), which takes the mutex and calls writeLine() while holding it. The day's file
 * is opened by the first entry that needs it and replaced when the date changes.
 */
#include "core/app_logger.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/private_files.h"
#include "core/redactor.h"

namespace corvel {

// The clock is kept by reference, so it has to outlive the logger.
AppLogger::AppLogger(QString directory, int keepDays, LogLevel minLevel, const Clock& clock)
    : m_directory(std::move(directory)), m_keepDays(keepDays), m_minLevel(minLevel), m_clock(clock) {}

AppLogger::~AppLogger() = default;

QString AppLogger::fileNameFor(const QString& day) {
    return QStringLiteral("corvel-pos-") + day + QStringLiteral(".log");
}

QCoro::Task<void> AppLogger::init() {
    try {
        deleteOldFiles();
    } catch (const std::exception& error) {
        // A log that cannot be kept must not keep the shop from selling.
        {
            // The lock ends with this inner block because warning() below takes the same mutex
            // again in log(); holding it across that call would deadlock.
            QMutexLocker lock(&m_mutex);
            m_toStandardError = true;
            m_sink.reset();
            m_day.reset();
        }
        warning(QStringLiteral("The log folder ") + m_directory + QStringLiteral(" cannot be used (") +
                QString::fromLocal8Bit(error.what()) + QStringLiteral("); the log goes to standard error instead"));
    }
    co_return;
}

bool AppLogger::toStandardError() const {
    QMutexLocker lock(&m_mutex);
    return m_toStandardError;
}

void AppLogger::deleteOldFiles() {
    namespace fs = std::filesystem;
    const fs::path folder(QFile::encodeName(m_directory).toStdString());
    std::error_code ec;
    PrivateFiles::makeFolder(folder.string());  // a failure shows up as a listing failure just below
    // The cutoff is a moment, not a calendar day: with keepDays 7, at 15:00 on the 10th, files
    // last modified before 15:00 on the 3rd go.
    const QDateTime cutoff = m_clock.nowLocal().addDays(-m_keepDays);
    // Only a failure to list reaches the caller; each file that cannot be examined or deleted is skipped.
    for (fs::directory_iterator it(folder), end; it != end; it.increment(ec)) {
        if (ec) {
            throw fs::filesystem_error("cannot list the log folder", folder, ec);
        }
        std::error_code entryError;
        // symlink_status looks at the entry itself, so a symbolic link is skipped even when it
        // points to a regular file.
        const fs::file_status status = it->symlink_status(entryError);
        if (entryError || !fs::is_regular_file(status)) {
            continue;
        }
        const QString path = QFile::decodeName(QByteArray::fromStdString(it->path().string()));
        if (!path.endsWith(QStringLiteral(".log"), Qt::CaseSensitive)) {
            continue;
        }
        const QDateTime modified = QFileInfo(path).lastModified();
        if (modified.isValid() && modified < cutoff) {
            QFile::remove(path);
        }
    }
    // A failed increment makes the iterator equal to the end, which finishes the loop; the error
    // code is what tells this from a complete listing.
    if (ec) {
        throw fs::filesystem_error("cannot list the log folder", folder, ec);
    }
}

void AppLogger::debug(const QString& message) {
    log(LogLevel::debug, message);
}

void AppLogger::info(const QString& message) {
    log(LogLevel::info, message);
}

void AppLogger::warning(const QString& message) {
    log(LogLevel::warning, message);
}

void AppLogger::error(const QString& message, const QString& error, const QString& stackTrace) {
    // Putting the text together can throw too, before log() and its own guard are reached. Of a
    // longer stack trace only the first maxStackLines lines are kept.
    try {
        QString text = message + QStringLiteral(" | ") + error;
        if (!stackTrace.isEmpty()) {
            text +=
                QLatin1Char('\n') + stackTrace.split(QLatin1Char('\n')).mid(0, maxStackLines).join(QLatin1Char('\n'));
        }
        log(LogLevel::error, text);
    } catch (...) {
    }
}

void AppLogger::log(LogLevel level, const QString& text) {
    if (static_cast<int>(level) < static_cast<int>(m_minLevel)) {
        return;
    }
    try {
        // Masking happens before the lock is taken, so other threads do not wait for it, and both
        // the list and the file receive only the masked text.
        LogEntry entry(m_clock.nowLocal(), level, Redactor::redact(text));
        QMutexLocker lock(&m_mutex);
        // The entry joins the list before it is written, so recent() has it even when the file
        // cannot be opened.
        m_entries.append(entry);
        if (m_entries.size() > maxEntries) {
            m_entries.remove(0, m_entries.size() - maxEntries);
        }
        writeLine(entry);
    } catch (...) {
    }
}

// The caller holds m_mutex; this method does not lock it.
void AppLogger::writeLine(const LogEntry& entry) {
    const QString line = entry.toString();
    if (m_toStandardError) {
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
        std::fflush(stderr);
        return;
    }
    // The first ten characters of the line are its date, YYYY-MM-DD, so the file follows the
    // entry's own time rather than a second look at the clock.
    const QString day = line.left(10);
    if (!m_sink || m_day != day) {
        m_sink.reset();
        auto file = std::make_unique<QFile>(QDir(m_directory).filePath(fileNameFor(day)));
        PrivateFiles::createFile(QFile::encodeName(file->fileName()).toStdString());
        // A file that cannot be opened is tried again with the next entry instead of losing the rest of the day.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
            m_day.reset();
            return;
        }
        m_sink = std::move(file);
        m_day = day;
    }
    m_sink->write((line + QLatin1Char('\n')).toUtf8());
    // Flushing after each entry keeps the line from being lost in the buffer if the program
    // crashes next.
    m_sink->flush();
}

QList<LogEntry> AppLogger::recent() const {
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

std::optional<QString> AppLogger::openDay() const {
    QMutexLocker lock(&m_mutex);
    return m_day;
}

}  // namespace corvel
