#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "customer_display/display_config.h"
#include "l10n/s.h"
#include "ui/theme/color_scheme.h"

namespace corvel {

// Colours, type and number formats of the display, all derived from its configuration.
class DisplayLook {
public:
    explicit DisplayLook(const DisplayConfig& config = {}, QString fontFamily = QStringLiteral("Segoe UI"));

    const DisplayConfig& config() const { return m_config; }
    bool rightToLeft() const { return m_config.lang == QLatin1String("ar"); }
    Qt::LayoutDirection direction() const { return rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight; }

    QColor primary() const { return m_scheme.primary; }
    QColor primaryContainer() const { return m_scheme.primaryContainer; }
    static QColor savings() { return QColor(0x4A, 0xDE, 0x80); }
    static QColor amber() { return QColor(0xFF, 0xC1, 0x07); }

    // A font of the display's family at a pixel size.
    QFont font(int pixelSize, QFont::Weight weight = QFont::Normal) const;

    QString text(const QString& key, const TextParams& params = {}) const { return m_texts.t(key, params); }
    // The amount with the configured decimals, and the symbol before or after it when there is one, isolated
    // so that it reads the same inside a line of either direction.
    QString money(double amount) const;
    QString qty(double quantity) const;
    // Without decimals when whole, else with two.
    QString percent(double value) const;
    // The configured welcome text, else the default one.
    QString welcome() const;

private:
    static QString figure(const QString& number);

    DisplayConfig m_config;
    QString m_fontFamily;
    S m_texts;
    ColorScheme m_scheme;
};

}  // namespace corvel
