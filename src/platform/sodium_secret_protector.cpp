/*
 * Seals bytes with XChaCha20-Poly1305 under a random key kept in a file, and opens them again.
 * Sealed data is a four-byte marker, the nonce, then the ciphertext with its tag. Sealing and
 * opening both start libsodium before using it, and both get the key from loadKey, which reads the
 * file anew on each call and makes a key only when sealing.
 */
#include "platform/sodium_secret_protector.h"

#include <sodium.h>

#include <QDir>
#include <QFileInfo>

#include "platform/file_system_error.h"
#include "platform/private_file.h"
#include "platform/protection_error.h"

namespace corvel {

namespace {

const QByteArray magic = QByteArrayLiteral("CVS1");
constexpr qsizetype nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype tagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

void ensureSodium() {
    if (sodium_init() < 0) {
        throw FileSystemError(QStringLiteral("the cryptography library could not start"), QString());
    }
}

// Wipes the key bytes when the holder goes away.
struct KeyGuard {
    QByteArray& key;
    ~KeyGuard() {
        if (!key.isEmpty()) {
            sodium_memzero(key.data(), static_cast<size_t>(key.size()));
        }
    }
};

const unsigned char* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

}  // namespace

std::unique_ptr<SecretProtector> SecretProtector::createDefault(const QString& folder) {
    return std::make_unique<SodiumSecretProtector>(QDir(folder).filePath(QStringLiteral("secrets.key")));
}

SodiumSecretProtector::SodiumSecretProtector(QString keyFile) : m_keyFile(std::move(keyFile)) {}

QByteArray SodiumSecretProtector::loadKey(bool create) const {
    // A pass that finds no usable key writes a fresh one, and the second pass reads the file back.
    // The key returned is thus the one on disk, even when another process created it first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (QFileInfo::exists(m_keyFile)) {
            QByteArray key = PrivateFile::readAll(m_keyFile);
            if (key.size() == keyBytes) {
                PrivateFile::restrictToOwner(m_keyFile);
                return key;
            }
            if (!create) {
                throw ProtectionError("the protection key is damaged");
            }
            // Nothing sealed under a damaged key can be opened again; keep it aside for inspection.
            PrivateFile::replace(m_keyFile, m_keyFile + QStringLiteral(".unreadable"));
        } else if (!create) {
            throw ProtectionError("no protection key for this user");
        }
        QByteArray fresh(keyBytes, Qt::Uninitialized);
        KeyGuard guard{fresh};
        randombytes_buf(fresh.data(), static_cast<size_t>(fresh.size()));
        // Another process may have made the key meanwhile; the next pass then reads that one.
        PrivateFile::createExclusive(m_keyFile, fresh);
    }
    throw FileSystemError(QStringLiteral("cannot make the protection key"), m_keyFile);
}

QByteArray SodiumSecretProtector::protect(const QByteArray& data, const QByteArray& associatedData) {
    ensureSodium();
    QByteArray key = loadKey(true);
    KeyGuard guard{key};
    // For 10 bytes of data: 4 of marker, 24 of nonce, 10 of ciphertext and 16 of tag make 54.
    QByteArray out(magic.size() + nonceBytes + data.size() + tagBytes, Qt::Uninitialized);
    std::copy(magic.begin(), magic.end(), out.begin());
    auto* nonce = reinterpret_cast<unsigned char*>(out.data() + magic.size());
    // Each call needs a new nonce, since reusing one under the same key breaks the encryption; at
    // 24 bytes, a random one practically never repeats.
    randombytes_buf(nonce, nonceBytes);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + nonceBytes, &sealedLength, bytesOf(data), static_cast<unsigned long long>(data.size()),
        bytesOf(associatedData), static_cast<unsigned long long>(associatedData.size()), nullptr, nonce, bytesOf(key));
    out.truncate(magic.size() + nonceBytes + static_cast<qsizetype>(sealedLength));
    return out;
}

QByteArray SodiumSecretProtector::unprotect(const QByteArray& data, const QByteArray& associatedData) {
    ensureSodium();
    // An empty message already takes 4 + 24 + 16 = 44 bytes; anything shorter would make the sizes
    // computed below negative.
    if (data.size() < magic.size() + nonceBytes + tagBytes || !data.startsWith(magic)) {
        throw ProtectionError("not protected data");
    }
    // No key is made here: a new one could not open data sealed earlier.
    QByteArray key = loadKey(false);
    KeyGuard guard{key};
    const auto* nonce = bytesOf(data) + magic.size();
    const auto* sealed = nonce + nonceBytes;
    const qsizetype sealedLength = data.size() - magic.size() - nonceBytes;
    QByteArray out(sealedLength - tagBytes, Qt::Uninitialized);
    unsigned long long openedLength = 0;
    // The tag covers the ciphertext and the associated data, so a wrong key, a changed byte or
    // different associated data all fail here, and out is returned only after the check has
    // passed.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(out.data()), &openedLength, nullptr, sealed,
            static_cast<unsigned long long>(sealedLength), bytesOf(associatedData),
            static_cast<unsigned long long>(associatedData.size()), nonce, bytesOf(key)) != 0) {
        throw ProtectionError("the data does not open with this user's key");
    }
    out.truncate(static_cast<qsizetype>(openedLength));
    return out;
}

}  // namespace corvel
