#pragma once

#include "platform/secret_protector.h"

namespace corvel {

// Seals with XChaCha20-Poly1305 under a random 32-byte key kept in a file only the user can read. Copying the
// sealed bytes to another user or machine, without that key file, makes them unreadable.
class SodiumSecretProtector final : public SecretProtector {
public:
    static constexpr int keyBytes = 32;

    explicit SodiumSecretProtector(QString keyFile);

    const QString& keyFile() const { return m_keyFile; }

    QByteArray protect(const QByteArray& data, const QByteArray& associatedData) override;
    QByteArray unprotect(const QByteArray& data, const QByteArray& associatedData) override;

private:
    // The key, made first when `create` is set; without `create` a missing or damaged key raises ProtectionError.
    QByteArray loadKey(bool create) const;

    QString m_keyFile;
};

}  // namespace corvel
