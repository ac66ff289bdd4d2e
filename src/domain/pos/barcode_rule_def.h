#pragma once

#include <QString>
#include <cstdint>

#include "core/json.h"

namespace corvel {

// One rule of the server's barcode nomenclature.
struct BarcodeRuleDef {
    QString name;
    int64_t sequence = 0;
    QString type = QStringLiteral("product");  // returned on a match: "weight", "price", "client", "alias", ...
    QString encoding = QStringLiteral("any");  // "any", "ean8", "ean13" or "upca"
    QString pattern = QStringLiteral(".*");
    QString alias = QStringLiteral("0");  // replaces a code matched by an "alias" rule

    // Lenient: a member that is absent or of the wrong kind takes its default, so one odd rule never stops
    // the scanner.
    static BarcodeRuleDef fromJson(const Json& map);
};

}  // namespace corvel
