/*
 * Assembles the display's configuration from the application settings and the point-of-sale
 * bootstrap, and decides which settings changes need a restart. build() fills the fields that come
 * from settings, then hands the result to withBootstrap() for company and currency.
 */
#include "customer_display/display_config_builder.h"

#include <algorithm>
#include <limits>

#include "customer_display/customer_display_link.h"
#include "data/models/pos_bootstrap.h"
#include "state/app_settings.h"

namespace corvel {

namespace {

// Saturates instead of wrapping: 3000000000 becomes 2147483647, which still lies in the range
// DisplayConfig::fromJson() accepts.
int toInt(int64_t value) {
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

DisplayConfig DisplayConfigBuilder::build(const AppSettings& settings, const PosBootstrap* bootstrap,
                                          const QString& supportPath) {
    DisplayConfig config;
    config.lang = settings.language();
    // An ARGB colour has 32 bits; anything else keeps the default seed.
    if (settings.primaryColor() >= 0 && settings.primaryColor() <= std::numeric_limits<quint32>::max()) {
        config.primaryColor = static_cast<quint32>(settings.primaryColor());
    }
    config.welcome = settings.customerWelcome();
    config.adsEnabled = settings.adsEnabled();
    config.adsDir = CustomerDisplayLink::adsDirectoryOf(supportPath);
    config.adsInterval = toInt(settings.adsIntervalSeconds());
    config.adsDuringSale = settings.adsDuringSale();
    config.thanksSeconds = toInt(settings.customerThanksSeconds());
    config.fontFamily = settings.fontFamily();
    config.dataDir = supportPath;
    return withBootstrap(config, bootstrap);
}

// Works on its own copy and touches only the five company and currency fields, so it can also put
// another bootstrap into a configuration built earlier.
DisplayConfig DisplayConfigBuilder::withBootstrap(DisplayConfig config, const PosBootstrap* bootstrap) {
    // The fields are reset explicitly because the configuration passed in may still carry the
    // values of a previous bootstrap.
    if (!bootstrap) {
        config.companyName.clear();
        config.logo.reset();
        config.currencySymbol.clear();
        config.currencyBefore = false;
        config.decimals = 2;
        return config;
    }
    config.companyName = bootstrap->company().name();
    config.logo = bootstrap->company().logoBase64();
    config.currencySymbol = bootstrap->currency().symbol;
    // The comparison is exact; any other position puts the symbol after the amount.
    config.currencyBefore = bootstrap->currency().position == QLatin1String("before");
    config.decimals = bootstrap->currency().decimalPlaces;
    return config;
}

DisplayLinkSettings DisplayConfigBuilder::linkSettingsOf(const AppSettings& settings) {
    // Values are matched by position, so their order must follow DisplayLinkSettings.
    return {settings.customerDisplay(), settings.customerMonitor(), settings.posMonitor()};
}

// The null test comes first and keeps the comparison from dereferencing a missing previous state.
bool DisplayConfigBuilder::restartsDisplay(const AppSettings* previous, const AppSettings& next) {
    return !previous || linkSettingsOf(*previous) != linkSettingsOf(next);
}

}  // namespace corvel
