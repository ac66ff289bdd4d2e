/*
 * Turns a DisplayConfig into the JSON "config" message and back. Both directions use the same
 * literal keys, and the reading side goes through DisplayJson, which answers a missing or mistyped
 * member with the fallback it is given. A key changed in only one of the two functions therefore
 * raises no error: the field quietly takes its default at the other end.
 */
#include "customer_display/display_config.h"

#include <limits>

#include "customer_display/display_json.h"

namespace corvel {

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The limits of int are passed as the accepted range, so the cast cannot wrap: 3000000000 is
// refused and gives the fallback.
int intOr(const Json& message, const char* key, int fallback) {
    constexpr long long min = std::numeric_limits<int>::min();
    constexpr long long max = std::numeric_limits<int>::max();
    return static_cast<int>(DisplayJson::integer(message, key, min, max).value_or(fallback));
}

}  // namespace

Json DisplayConfig::toJson() const {
    Json message = Json::object();
    message["type"] = "config";
    message["lang"] = utf8(lang);
    message["primary_color"] = primaryColor;
    message["company_name"] = utf8(companyName);
    // Without a logo the key is still sent, as null, which fromJson() reads like a missing one.
    message["logo"] = logo ? Json(utf8(*logo)) : Json(nullptr);
    message["currency_symbol"] = utf8(currencySymbol);
    message["currency_before"] = currencyBefore;
    message["decimals"] = decimals;
    message["welcome"] = utf8(welcome);
    message["ads_enabled"] = adsEnabled;
    message["ads_dir"] = utf8(adsDir);
    message["ads_interval"] = adsInterval;
    message["ads_during_sale"] = adsDuringSale;
    message["thanks_seconds"] = thanksSeconds;
    message["font_family"] = utf8(fontFamily);
    message["data_dir"] = utf8(dataDir);
    return message;
}

DisplayConfig DisplayConfig::fromJson(const Json& message) {
    // An untouched instance supplies the fallbacks, so the defaults are written only in the
    // struct.
    const DisplayConfig d;
    DisplayConfig c;
    c.lang = DisplayJson::text(message, "lang", d.lang);
    // Needs the full unsigned range: the default 0xFF00695C is 4278217052, which intOr() would
    // refuse.
    c.primaryColor =
        static_cast<quint32>(DisplayJson::integer(message, "primary_color", 0, std::numeric_limits<quint32>::max())
                                 .value_or(d.primaryColor));
    c.companyName = DisplayJson::text(message, "company_name", d.companyName);
    // Null, missing and empty all leave the optional unset.
    const QString logo = DisplayJson::text(message, "logo", QString());
    if (!logo.isEmpty()) {
        c.logo = logo;
    }
    c.currencySymbol = DisplayJson::text(message, "currency_symbol", d.currencySymbol);
    c.currencyBefore = DisplayJson::flag(message, "currency_before", d.currencyBefore);
    c.decimals = intOr(message, "decimals", d.decimals);
    c.welcome = DisplayJson::text(message, "welcome", d.welcome);
    c.adsEnabled = DisplayJson::flag(message, "ads_enabled", d.adsEnabled);
    c.adsDir = DisplayJson::text(message, "ads_dir", d.adsDir);
    c.adsInterval = intOr(message, "ads_interval", d.adsInterval);
    c.adsDuringSale = DisplayJson::flag(message, "ads_during_sale", d.adsDuringSale);
    c.thanksSeconds = intOr(message, "thanks_seconds", d.thanksSeconds);
    c.fontFamily = DisplayJson::text(message, "font_family", d.fontFamily);
    c.dataDir = DisplayJson::text(message, "data_dir", d.dataDir);
    return c;
}

}  // namespace corvel
