#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "core/json.h"

namespace corvel {

// What the display shows around the sale: language, colours, company, currency, texts, advertising, fonts.
struct DisplayConfig {
    QString lang = QStringLiteral("fr");
    quint32 primaryColor = 0xFF00695C;  // ARGB
    QString companyName;
    std::optional<QString> logo;  // base64 of an image file
    QString currencySymbol;
    bool currencyBefore = false;
    int decimals = 2;
    QString welcome;
    bool adsEnabled = true;
    QString adsDir;
    int adsInterval = 8;
    bool adsDuringSale = true;
    int thanksSeconds = 10;
    QString fontFamily = QStringLiteral("Segoe UI");
    QString dataDir;

    // The "config" message.
    Json toJson() const;
    // Never fails: every member of another kind, or missing, gives its default.
    static DisplayConfig fromJson(const Json& message);

    bool operator==(const DisplayConfig&) const = default;
};

}  // namespace corvel
