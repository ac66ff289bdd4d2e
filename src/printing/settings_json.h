#pragma once

#include <QString>
#include <QStringList>
#include <span>

#include "core/json.h"

namespace corvel {

// The range a settings value is brought into when read.
struct ClampRange {
    double min;
    double max;
};

// Reads the members of a settings object over a record that already holds its defaults: a member that is absent
// or of the wrong kind keeps the default; numbers are brought into their range. Never fails.
class SettingsJsonReader {
public:
    explicit SettingsJsonReader(const Json& map) : m_map(map) {}

    // Booleans only: numbers and texts do not count.
    void flag(const char* key, bool& field) const;
    void text(const char* key, QString& field) const;
    // Only one of the allowed texts, compared exactly.
    void choice(const char* key, QString& field, const QStringList& allowed) const;
    // Only one of the allowed numbers (576.0 counts as 576; the text "576" does not).
    void choice(const char* key, int& field, std::span<const int> allowed) const;
    // Any number, as a real, clamped.
    void real(const char* key, double& field, ClampRange range) const;
    // Any number, clamped as a real, then made whole toward zero.
    void truncated(const char* key, int& field, ClampRange range) const;
    // Any number, clamped as a real, then rounded half away from zero.
    void rounded(const char* key, int& field, ClampRange range) const;

private:
    const Json* at(const char* key) const;

    const Json& m_map;
};

// Writes the same fields: reals as real numbers (80 is written 80.0), whole numbers as integers.
class SettingsJsonWriter {
public:
    explicit SettingsJsonWriter(Json& out) : m_out(out) {}

    void flag(const char* key, bool value) { m_out[key] = value; }
    void text(const char* key, const QString& value) { m_out[key] = value.toStdString(); }
    void choice(const char* key, const QString& value, const QStringList&) { text(key, value); }
    void choice(const char* key, int value, std::span<const int>) { m_out[key] = value; }
    void real(const char* key, double value, ClampRange) { m_out[key] = value; }
    void truncated(const char* key, int value, ClampRange) { m_out[key] = value; }
    void rounded(const char* key, int value, ClampRange) { m_out[key] = value; }

private:
    Json& m_out;
};

}  // namespace corvel
