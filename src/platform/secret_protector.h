#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace corvel {

// Seals bytes so that only the same user on the same machine can open them again. The associated data is not a
// secret: it binds the sealed bytes to one use, and opening needs the same text.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;

    // Raises FileSystemError when the user's key cannot be read or made.
    virtual QByteArray protect(const QByteArray& data, const QByteArray& associatedData) = 0;
    // Raises ProtectionError when the bytes do not open with this user's key, FileSystemError when the key cannot be
    // read.
    virtual QByteArray unprotect(const QByteArray& data, const QByteArray& associatedData) = 0;

    // This platform's protector; any key material it needs lives in `folder`.
    static std::unique_ptr<SecretProtector> createDefault(const QString& folder);
};

}  // namespace corvel
