#include "core/pin_cache.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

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
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations,
                                              static_cast<quint64>(length));
}

QString PinCache::hash(const QString& text) {
    QByteArray salt(saltBytes, Qt::Uninitialized);
    for (char& byte : salt) {
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    const QByteArray key = pbkdf2(text.toUtf8(), salt, keyBytes);
    return QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool PinCache::verify(const QString& text, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 2) {
        return false;
    }
    const QByteArray salt = decodeBase64(parts[0]);
    const QByteArray key = decodeBase64(parts[1]);
    if (key.isEmpty() || key.size() > maxKeyBytes) {
        return false;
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
