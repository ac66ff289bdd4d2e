#pragma once

#include <QString>
#include <QVariant>

#include "l10n/s.h"

namespace corvel {

// A one-shot notice of the sale controller for the sale screen. The screen shows a notice when a new state
// carries another message object than the previous one, so the same text raised twice is shown twice.
struct PosMessage {
    QString key;  // translation key
    TextParams params;
    bool warning = false;

    // The value of one placeholder; a null QVariant when there is none.
    QVariant param(const QString& name) const {
        for (const auto& [placeholder, value] : params) {
            if (placeholder == name) {
                return value;
            }
        }
        return {};
    }
};

}  // namespace corvel
