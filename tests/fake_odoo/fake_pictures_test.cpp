/*
 * Decodes the drawn pictures back into images and checks their size, that the shape differs from
 * its background, that the sixteen variants differ from one another and that the logo's corner is
 * transparent.
 */
#include "fake_pictures.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QSet>

namespace corvel::fake {
namespace {

// Text that is not a PNG gives a null image, which the test asserts against before reading pixels.
QImage decode(const std::string& base64) {
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(base64)), "PNG");
}

TEST(FakePictures, SixteenDistinctProductsAndALogoAtTheAskedSize) {
    QSet<QByteArray> seen;
    for (int variant = 0; variant < 16; ++variant) {
        const std::string picture = FakePictures::product(variant, 128);
        const QImage image = decode(picture);
        ASSERT_FALSE(image.isNull()) << variant;
        EXPECT_EQ(image.size(), QSize(128, 128)) << variant;
        // Drawn, not a flat fill: the centre carries the shape, the corner the background.
        EXPECT_NE(image.pixel(64, 64), image.pixel(2, 2)) << variant;
        seen.insert(QByteArray::fromStdString(picture));
        // With CORVEL_SHOTS naming a directory, variants 0, 5, 10 and 15 are saved for viewing:
        // their colour and shape numbers are both 0, 1, 2 and 3, so four files show every shape
        // and every colour.
        if (const QByteArray shots = qgetenv("CORVEL_SHOTS"); !shots.isEmpty() && variant % 5 == 0) {
            image.save(QDir(QString::fromUtf8(shots)).filePath(QStringLiteral("fake-product-%1.png").arg(variant)));
        }
    }
    EXPECT_EQ(seen.size(), 16);
    const QImage logo = decode(FakePictures::logo(64));
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);  // rounded corner, transparent
}

}  // namespace
}  // namespace corvel::fake
