#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

namespace corvel {

// The connection screen's rules, without widgets.
class ConnectionForm {
public:
    // The address field's first text: the saved address without its first "https://".
    static QString initialAddress(const QString& serverUrl);
    // The server's serie ("server_serie" as text, empty when absent); a serie not beginning with "18." raises
    // UNSUPPORTED_VERSION with the serie as message.
    static QString requireSupportedSerie(const Json& version);
    // Database and login not blank after trimming, the secret not empty as typed.
    static bool requiredFilled(const QString& database, const QString& login, const QString& secret);
    // The database field after a test: the only name when the field is empty and exactly one came back.
    static std::optional<QString> databaseAfterTest(const QString& field, const QStringList& names);
    // The {count} of the test message: the number of names, "-" when none.
    static QString countText(const QStringList& names);
};

}  // namespace corvel
