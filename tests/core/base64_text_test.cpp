// The quick base64 reader against Qt's: the same bytes for every plain text, and plain texts only.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <string>

#include "core/base64_text.h"

namespace corvel {
namespace {

TEST(Base64Text, PlainTextsGiveQtsBytes) {
    QRandomGenerator random(7);
    for (int length = 0; length <= 70; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (auto& byte : bytes) {
            byte = static_cast<char>(random.bounded(256));
        }
        const std::string text = bytes.toBase64().toStdString();
        const auto decoded = Base64Text::decodePlain(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(*decoded, bytes) << text;
    }
    // Bits left over in the last character are dropped, as Qt drops them.
    const QByteArray loose = "aGVsbG9=";
    EXPECT_EQ(Base64Text::decodePlain(loose.toStdString()),
              QByteArray::fromBase64(loose, QByteArray::AbortOnBase64DecodingErrors));
}

TEST(Base64Text, AnyOtherTextIsLeftToQt) {
    for (const char* text : {"aGVsbG8", "aGVs\nbG8=", "aGVs bG8=", "aG=sbG8=", "a===", "====", "aGVsbG8-", "aGVsbG8_",
                             "aGVs\xc3\xa9G8=", "aGVsbG8*"}) {
        EXPECT_FALSE(Base64Text::decodePlain(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace corvel
