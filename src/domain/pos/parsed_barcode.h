#pragma once

#include <QString>

namespace corvel {

// What the nomenclature made of a scanned code.
struct ParsedBarcode {
    QString type = QStringLiteral("error");
    QString code;      // as matched, after any UPC/EAN conversion or alias replacement
    QString baseCode;  // the code with its value field zeroed
    double value = 0;  // 0 when the rule has no value field

    bool operator==(const ParsedBarcode&) const = default;
};

}  // namespace corvel
