#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include "customer_display/display_config.h"
#include "customer_display/display_state.h"

namespace corvel {

// Everything the panels draw from: the last configuration and state, the decoded logo, the advertising images,
// the thank-you flag and the font family resolved from the configuration.
struct DisplayInputs {
    DisplayConfig config;
    DisplayState state;
    QImage logo;  // null when there is none or it cannot be read
    QStringList ads;
    bool showThanks = false;
    QString fontFamily = QStringLiteral("Segoe UI");

    bool slidesAvailable() const { return config.adsEnabled && !ads.isEmpty(); }
};

}  // namespace corvel
