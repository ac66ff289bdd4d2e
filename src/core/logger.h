#pragma once

#include <QString>

#include "core/alive_token.h"

namespace corvel {

enum class LogLevel { debug, info, warning, error };

// What the rest of the system logs through; AppLogger is the application's implementation.
// No call ever fails its caller.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void debug(const QString& message) = 0;
    virtual void info(const QString& message) = 0;
    virtual void warning(const QString& message) = 0;
    // Records: message, " | ", the error's text form, and the first 12 lines of the stack trace when given.
    virtual void error(const QString& message, const QString& error, const QString& stackTrace = {}) = 0;

    // Work started without being waited for may end after the start that owned this logger; it asks first.
    AliveToken::Watch alive() const { return m_alive.watch(); }

private:
    AliveToken m_alive;
};

// A logger that drops everything, for code paths that run before the real one exists.
class NullLogger final : public Logger {
public:
    void debug(const QString&) override {}
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString&, const QString&, const QString&) override {}
};

}  // namespace corvel
