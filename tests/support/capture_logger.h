#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include "core/logger.h"

namespace corvel::test {

// A logger that keeps every call in memory, unmasked, so tests can check what was reported.
class CaptureLogger final : public Logger {
public:
    struct Record {
        LogLevel level;
        QString text;  // for errors: message, " | ", the error text, and the stack trace on a new line when given
    };

    void debug(const QString& message) override { add(LogLevel::debug, message); }
    void info(const QString& message) override { add(LogLevel::info, message); }
    void warning(const QString& message) override { add(LogLevel::warning, message); }
    void error(const QString& message, const QString& error, const QString& stackTrace = {}) override {
        QString text = message + QStringLiteral(" | ") + error;
        if (!stackTrace.isEmpty()) {
            text += QLatin1Char('\n') + stackTrace;
        }
        add(LogLevel::error, text);
    }

    QList<Record> records() const {
        QMutexLocker lock(&m_mutex);
        return m_records;
    }

    // The texts recorded at one level, oldest first.
    QStringList texts(LogLevel level) const {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const Record& r : m_records) {
            if (r.level == level) {
                out.append(r.text);
            }
        }
        return out;
    }

    // True when some record at that level contains the fragment.
    bool contains(LogLevel level, const QString& fragment) const {
        const QStringList all = texts(level);
        for (const QString& text : all) {
            if (text.contains(fragment)) {
                return true;
            }
        }
        return false;
    }

    void clear() {
        QMutexLocker lock(&m_mutex);
        m_records.clear();
    }

private:
    void add(LogLevel level, const QString& text) {
        QMutexLocker lock(&m_mutex);
        m_records.append(Record{level, text});
    }

    mutable QMutex m_mutex;
    QList<Record> m_records;
};

}  // namespace corvel::test
