#include <gtest/gtest.h>

#include <QStringList>

#include "core/format_error.h"
#include "core/pin_cache.h"

namespace corvel {
namespace {

// Made with Python: hashlib.pbkdf2_hmac("sha256", text.encode(), bytes(range(16)), 60000, 32), the way the server
// makes the settings-password hash.
const char* const serverHash1234 = "AAECAwQFBgcICQoLDA0ODw==$Q3f635sxuHPSfhNMlZxyerUBXfhRN6/dVSunF+CSzPQ=";
const char* const serverHashArabic = "AAECAwQFBgcICQoLDA0ODw==$L8BCAJRgcDXQP64oGrkIlIv73M62Shd0SdC2bobVsCM=";
const char* const serverHashEmpty = "AAECAwQFBgcICQoLDA0ODw==$hzkep6aExVBjC46yQzvQGfAUE86KpksTYgTkg5+bumg=";

TEST(PinCacheTest, VerifiesHashesMadeByTheServer) {
    EXPECT_TRUE(PinCache::verify("1234", serverHash1234));
    EXPECT_TRUE(PinCache::verify(QString::fromUtf8("Sëttings pass وكلمة"), serverHashArabic));
    EXPECT_TRUE(PinCache::verify("", serverHashEmpty));
    EXPECT_FALSE(PinCache::verify("1235", serverHash1234));
}

TEST(PinCacheTest, HashVerifiesOnlyTheExactText) {
    const QString stored = PinCache::hash("Secret pin");
    const QStringList parts = stored.split('$');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].size(), 24);
    EXPECT_EQ(parts[1].size(), 44);
    EXPECT_NE(PinCache::hash("Secret pin"), stored);  // a fresh salt each time

    EXPECT_TRUE(PinCache::verify("Secret pin", stored));
    EXPECT_FALSE(PinCache::verify("Secret pin ", stored));
    EXPECT_FALSE(PinCache::verify("SECRET PIN", stored));
}

TEST(PinCacheTest, DerivationIsStableAndSized) {
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(PinCache::pbkdf2("1234", salt, 32).toBase64(), "Q3f635sxuHPSfhNMlZxyerUBXfhRN6/dVSunF+CSzPQ=");
    EXPECT_EQ(PinCache::pbkdf2("", salt, 32).size(), 32);
    EXPECT_EQ(PinCache::pbkdf2("1234", salt, 40).left(32), PinCache::pbkdf2("1234", salt, 32));
    EXPECT_TRUE(PinCache::pbkdf2("1234", salt, 0).isEmpty());
    // A key longer than one hash block (the second block's counter) and a password longer than the hash's block
    // (which HMAC hashes first), checked against Python's hashlib.pbkdf2_hmac.
    EXPECT_EQ(PinCache::pbkdf2("1234", salt, 64).toHex(),
              "4377fadf9b31b873d27e134c959c727ab5015df85137afdd552ba717e092ccf4"
              "5f6b041ad0211e44c0f3251a2eb4cb5518f8ca0b3a1a2ccf78cb8145a73b01b2");
    EXPECT_EQ(PinCache::pbkdf2(QByteArray(100, 'p'), salt, 32).toHex(),
              "a53ac72c8b0b6f34e6342d20d6be26a037bbe5990ee4f128e8bee29a48004ea5");
}

TEST(PinCacheTest, MalformedStoredTextsAreFormatErrors) {
    // A stored text that is no hash proves nothing: a format error for the caller to tell as damaged, never a
    // "wrong secret". Nothing is derived, so a key far longer than any hash makes costs nothing.
    const QString huge = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==$") + QByteArray(4096, 'A').toBase64();
    for (const QString& stored : {QStringLiteral(""), QStringLiteral("nodollar"), QStringLiteral("a$b$c"),
                                  QStringLiteral("AAECAwQFBgcICQoLDA0ODw==$"), huge, QStringLiteral("AAEC*$Q3f6"),
                                  QString::fromUtf8("AAECAwQFBgcICQoLDA0ODw==$ééé")}) {
        EXPECT_THROW(PinCache::verify("1234", stored), FormatError) << stored.left(40).toStdString();
    }
}

}  // namespace
}  // namespace corvel
