#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// Salted, slow hashes of typed secrets (PINs, the settings password, offline login material), stored as
// "base64(salt)$base64(key)". The server makes its settings-password hash with the same parameters.
class PinCache {
public:
    static constexpr int saltBytes = 16;
    static constexpr int keyBytes = 32;
    static constexpr int iterations = 60000;
    // A stored key longer than this is refused without deriving: each further 32 bytes costs another
    // 60,000 HMAC rounds, so a tampered hash could otherwise stall the caller.
    static constexpr int maxKeyBytes = 64;

    // A new hash text with a fresh random salt.
    static QString hash(const QString& text);
    // True when text matches the stored hash text. Raises FormatError when the stored text is not a hash of this
    // form (not two parts, a part that is not base64, a key empty or longer than maxKeyBytes).
    static bool verify(const QString& text, const QString& stored);
    // Whether stored is a hash text of that form, without deriving anything: a damaged one is told as such, never
    // as a wrong secret.
    static bool readable(const QString& stored);
    // PBKDF2-HMAC-SHA256 with the fixed iteration count.
    static QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int length);
};

}  // namespace corvel
