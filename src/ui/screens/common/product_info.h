#pragma once

#include <QString>

namespace corvel {

// The product's name, version and maker's support contact, as shown by the diagnostics, the about box and the
// support signature. The contact is a build setting (CMake cache variable CORVEL_SUPPORT_CONTACT).
class ProductInfo {
public:
    static QString title() { return QStringLiteral("Corvel POS"); }
    static QString version() { return QStringLiteral("1.17.0"); }
    static int buildNumber() { return 4; }
    // "1.17.0+4"
    static QString fullVersion() { return version() + QLatin1Char('+') + QString::number(buildNumber()); }
    static QString supportContact();
};

}  // namespace corvel
