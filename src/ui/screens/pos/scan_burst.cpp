/*
 * Separates a scanned code from its quantity prefix and from the text already in the field.
 */
#include "ui/screens/pos/scan_burst.h"

#include <QRegularExpression>

#include "core/fmt.h"

namespace corvel {

namespace {

double factorOf(const QString& text) {
    return Fmt::parseNumber(text).value_or(1.0);
}

}  // namespace

ScanBurst ScanBurst::read(const QString& code, const QString& fieldText) {
    static const QRegularExpression prefixedCode(QStringLiteral("^(\\d+(?:[.,]\\d+)?)\\*(.+)$"));
    static const QRegularExpression typedPrefix(QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)\\s*\\*\\s*$"));

    // For code "4006" and field "3*4006" the rest is "3*", which the last test turns into factor
    // 3.
    ScanBurst burst{code, 1.0, fieldText.endsWith(code) ? fieldText.chopped(code.size()) : fieldText};
    // A prefix inside the code counts only when the field holds nothing else.
    if (const auto match = prefixedCode.match(code); match.hasMatch() && burst.rest.trimmed().isEmpty()) {
        burst.factor = factorOf(match.captured(1));
        burst.code = match.captured(2);
        burst.rest.clear();
    }
    if (const auto match = typedPrefix.match(burst.rest); match.hasMatch()) {
        burst.factor = factorOf(match.captured(1));
        burst.rest.clear();
    }
    return burst;
}

}  // namespace corvel
