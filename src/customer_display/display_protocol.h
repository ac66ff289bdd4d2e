#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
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

    // The two processes prove to each other that they know the launch's token without sending it: the display's
    // hello carries a fresh nonce and a keyed hash of it, the point of sale answers with a welcome holding another
    // keyed hash of the same nonce. A process that does not know the token can make neither.
    static QString newNonce();
    static Json hello(const QString& token, const QString& nonce);
    static Json welcome(const QString& token, const QString& nonce);
    // The nonce of a hello that proves the token, or none.
    static std::optional<QString> provenHello(const Json& message, const QString& token);
    // True for a welcome that proves the token for this nonce.
    static bool provenWelcome(const Json& message, const QString& token, const QString& nonce);
    static Json reloadAds();
    static Json quit();
};

}  // namespace corvel
