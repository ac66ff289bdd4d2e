#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

#include "core/json.h"

namespace corvel {

// One message of the display link: a compact JSON object on one line.
class DisplayProtocol {
public:
    // The message's compact JSON text followed by a line feed.
    static QByteArray encode(const Json& message);
    // The JSON object of one line (without its end), or none when the line is not JSON or not an object.
    static std::optional<Json> decode(QByteArrayView line);

    static Json hello(const QString& token);
    static Json reloadAds();
    static Json quit();
};

}  // namespace corvel
