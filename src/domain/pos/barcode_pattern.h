#pragma once

#include <QRegularExpression>
#include <QString>

namespace corvel {

// The outcome of matching one code against one rule pattern.
struct PatternMatch {
    QString baseCode;  // the code with its value field zeroed (the code itself when the pattern has none)
    bool matched = false;
    double value = 0;

    bool operator==(const PatternMatch&) const = default;
};

// A rule pattern compiled once: its value field ("{NNDD}") located and its expression built, so matching a
// scan costs one regular-expression match. A pattern that is not a valid expression matches nothing.
class BarcodePattern {
public:
    explicit BarcodePattern(const QString& pattern = QStringLiteral(".*"));

    PatternMatch match(const QString& code, const QString& encoding) const;
    bool isValid() const { return m_regex.isValid(); }

private:
    bool m_hasField = false;
    qsizetype m_fieldPos = 0;     // position of "{" in the pattern
    qsizetype m_fieldDigits = 0;  // characters inside the braces
    qsizetype m_wholeDigits = 0;  // the "N"s
    qsizetype m_decimalDigits = 0;
    QRegularExpression m_regex;
};

}  // namespace corvel
