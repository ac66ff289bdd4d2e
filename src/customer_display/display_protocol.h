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

    // The two processes prove to each other that they know the launch's token without sending it, each answering a
    // fresh challenge of the other, so that nothing recorded from an earlier connection proves anything:
    //   display -> till   hello   {nonce: d}
    //   till -> display   welcome {nonce: t, proof: keyed hash of "till", d and t}
    //   display -> till   proof   {proof: keyed hash of "display", t and d}
    // The display sends its proof only to a till that proved the token first; the till sends nothing else before
    // the display's proof.
    static QString newNonce();
    static Json hello(const QString& displayNonce);
    // The display's nonce of a well-formed hello, or none.
    static std::optional<QString> helloNonce(const Json& message);
    static Json welcome(const QString& token, const QString& displayNonce, const QString& tillNonce);
    // The till's nonce of a welcome that proves the token for this display nonce, or none.
    static std::optional<QString> provenWelcome(const Json& message, const QString& token, const QString& displayNonce);
    static Json proof(const QString& token, const QString& tillNonce, const QString& displayNonce);
    // True for a proof that answers this till nonce (and the display nonce it came with) with the token.
    static bool provenProof(const Json& message, const QString& token, const QString& tillNonce,
                            const QString& displayNonce);
    static Json reloadAds();
    static Json quit();
};

}  // namespace corvel
