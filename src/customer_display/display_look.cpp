#include "customer_display/display_look.h"

#include <algorithm>
#include <cmath>

#include "core/fmt.h"

namespace corvel {

namespace {

// White type sits on the primary colour everywhere, so a light seed is darkened until it reads.
QColor primaryOf(quint32 argb) {
    QColor seed = QColor::fromRgb(argb);
    seed.setAlpha(255);
    float h = 0, s = 0, l = 0;
    seed.getHslF(&h, &s, &l);
    if (l > 0.42f) {
        seed.setHslF(h, s, 0.42f);
    }
    return seed;
}

QColor containerOf(const QColor& primary) {
    float h = 0, s = 0, l = 0;
    primary.getHslF(&h, &s, &l);
    QColor container;
    container.setHslF(h < 0 ? 0 : h, std::min(s, 0.6f), 0.86f);
    return container;
}

}  // namespace

DisplayLook::DisplayLook(const DisplayConfig& config, QString fontFamily)
    : m_config(config),
      m_fontFamily(std::move(fontFamily)),
      m_texts(config.lang),
      m_primary(primaryOf(config.primaryColor)),
      m_primaryContainer(containerOf(m_primary)) {}

QFont DisplayLook::font(int pixelSize, QFont::Weight weight) const {
    QFont font(m_fontFamily);
    font.setFamilies(
        {m_fontFamily, QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic")});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString DisplayLook::money(double amount) const {
    // A currency never has more than a few decimals; the bound keeps an odd configuration from exploding.
    const QString number = Fmt::number(m_config.lang, amount, std::clamp(m_config.decimals, 0, 6));
    if (m_config.currencySymbol.isEmpty()) {
        return number;
    }
    return m_config.currencyBefore ? m_config.currencySymbol + QLatin1Char(' ') + number
                                   : number + QLatin1Char(' ') + m_config.currencySymbol;
}

QString DisplayLook::qty(double quantity) const {
    return Fmt::qty(quantity, m_config.lang);
}

QString DisplayLook::percent(double value) const {
    const bool whole = value == std::floor(value);
    return Fmt::number(m_config.lang, value, whole ? 0 : 2);
}

QString DisplayLook::welcome() const {
    return m_config.welcome.isEmpty() ? text(QStringLiteral("cd.welcome_default")) : m_config.welcome;
}

}  // namespace corvel
