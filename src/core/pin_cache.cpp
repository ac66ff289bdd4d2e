#include "core/pin_cache.h"

#include <sodium.h>

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/format_error.h"

namespace corvel {

namespace {

QByteArray decodeBase64(const QString& part) {
    auto decoded = QByteArray::fromBase64Encoding(part.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Letters outside Latin-1 turn into "?", which the decoder refuses as well.
    if (!decoded) {
        throw FormatError("invalid base64 in a stored hash");
    }
    return *decoded;
}

}  // namespace

QByteArray PinCache::pbkdf2(const QByteArray& password, const QByteArray& salt, int length) {
    if (length <= 0) {
        return {};
    }
    // Each round is an HMAC of the round before under the same key, so the key's inner and outer states are
    // made once and copied: two hash blocks a round rather than four and a key schedule. A start that signs in
    // again pays one derivation, and a cashier typing a PIN another.
    crypto_auth_hmacsha256_state keyed;
    crypto_auth_hmacsha256_init(&keyed, reinterpret_cast<const unsigned char*>(password.constData()),
                                static_cast<size_t>(password.size()));
    constexpr size_t kBlock = crypto_auth_hmacsha256_BYTES;
    QByteArray derived(length, Qt::Uninitialized);
    for (uint32_t index = 1; (index - 1) * kBlock < static_cast<size_t>(length); ++index) {
        const unsigned char counter[4] = {static_cast<unsigned char>(index >> 24),
                                          static_cast<unsigned char>(index >> 16),
                                          static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        std::array<unsigned char, kBlock> round{};
        crypto_auth_hmacsha256_state state = keyed;
        crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(salt.constData()),
                                      static_cast<unsigned long long>(salt.size()));
        crypto_auth_hmacsha256_update(&state, counter, sizeof counter);
        crypto_auth_hmacsha256_final(&state, round.data());
        std::array<unsigned char, kBlock> block = round;
        for (int i = 1; i < iterations; ++i) {
            state = keyed;
            crypto_auth_hmacsha256_update(&state, round.data(), round.size());
            crypto_auth_hmacsha256_final(&state, round.data());
            for (size_t b = 0; b < kBlock; ++b) {
                block[b] ^= round[b];
            }
        }
        const size_t from = (index - 1) * kBlock;
        const size_t take = std::min(kBlock, static_cast<size_t>(length) - from);
        std::memcpy(derived.data() + from, block.data(), take);
        sodium_memzero(round.data(), round.size());
        sodium_memzero(block.data(), block.size());
        sodium_memzero(&state, sizeof state);
    }
    sodium_memzero(&keyed, sizeof keyed);
    return derived;
}

QString PinCache::hash(const QString& text) {
    QByteArray salt(saltBytes, Qt::Uninitialized);
    for (char& byte : salt) {
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    const QByteArray key = pbkdf2(text.toUtf8(), salt, keyBytes);
    return QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool PinCache::readable(const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 2) {
        return false;
    }
    try {
        decodeBase64(parts[0]);
        const QByteArray key = decodeBase64(parts[1]);
        return !key.isEmpty() && key.size() <= maxKeyBytes;
    } catch (const FormatError&) {
        return false;
    }
}

bool PinCache::verify(const QString& text, const QString& stored) {
    // A stored text that is no hash of ours proves nothing either way: the caller tells it as damaged, never as a
    // wrong secret the cashier would only type again.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 2) {
        throw FormatError("a stored hash is not salt$key");
    }
    const QByteArray salt = decodeBase64(parts[0]);
    const QByteArray key = decodeBase64(parts[1]);
    if (key.isEmpty() || key.size() > maxKeyBytes) {
        throw FormatError("a stored hash has a key of " + std::to_string(key.size()) + " bytes");
    }
    const QByteArray derived = pbkdf2(text.toUtf8(), salt, static_cast<int>(key.size()));
    // Every byte is compared, so the time taken does not tell how much of the key matched.
    unsigned char diff = 0;
    const qsizetype common = std::min(derived.size(), key.size());
    for (qsizetype i = 0; i < common; ++i) {
        diff |= static_cast<unsigned char>(derived[i] ^ key[i]);
    }
    return diff == 0 && derived.size() == key.size();
}

}  // namespace corvel
