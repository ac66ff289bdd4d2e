#include "customer_display/display_look.h"

#include <algorithm>
#include <cmath>

#include "core/fmt.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/font_resolver.h"

namespace corvel {

DisplayLook::DisplayLook(const DisplayConfig& config, QString fontFamily)
    : m_config(config),
      m_fontFamily(std::move(fontFamily)),
      m_texts(config.lang),
      // The light scheme of the seed: white type reads on its primary colour, whatever the seed's own lightness.
      m_scheme(ColorScheme::fromSeed(config.primaryColor, false, SchemeVariant::TonalSpot)) {}

QFont DisplayLook::font(int pixelSize, QFont::Weight weight) const {
    QFont font(m_fontFamily);
    font.setFamilies(
        FontResolver::installedFamilies(QStringList{m_fontFamily} + FontResolver::fallbackFamilies(m_fontFamily)));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A number is always written left to right: a left-to-right isolate keeps a minus sign on its left even beside a
// right-to-left currency symbol.
QString DisplayLook::figure(const QString& number) {
    return QChar(0x2066) + number + QChar(0x2069);
}

QString DisplayLook::money(double amount) const {
    // A currency never has more than a few decimals; the bound keeps an odd configuration from exploding.
    const QString number = figure(Fmt::number(m_config.lang, amount, std::clamp(m_config.decimals, 0, 6)));
    if (m_config.currencySymbol.isEmpty()) {
        return number;
    }
    // The symbol on the side the till puts it, the whole kept together and read left to right inside a line of
    // either direction, as the till writes it ("-0,20 DH"), whatever the script of the symbol: a first-strong
    // isolate would lay an Arabic symbol's amount out right to left, the symbol on the other side.
    return figure(m_config.currencyBefore ? m_config.currencySymbol + QLatin1Char(' ') + number
                                          : number + QLatin1Char(' ') + m_config.currencySymbol);
}

QString DisplayLook::qty(double quantity) const {
    return figure(Fmt::qty(quantity, m_config.lang));
}

QString DisplayLook::percent(double value) const {
    const bool whole = value == std::floor(value);
    return Fmt::number(m_config.lang, value, whole ? 0 : 2);
}

QString DisplayLook::welcome() const {
    return m_config.welcome.isEmpty() ? text(QStringLiteral("cd.welcome_default")) : m_config.welcome;
}

}  // namespace corvel
