/*
 * Feeds jobs built by EscPos::job to EscPosRasterReader::read and compares the dots that come
 * back, then feeds it damaged or foreign bytes. The reader is what other checks can rely on to see
 * a job as a picture, so it must report whatever it does not understand instead of skipping it. A
 * failed read carries an error text with the byte offset of the offending command, and neither an
 * image nor bands.
 */
#include <gtest/gtest.h>

#include "printing/esc_pos.h"
#include "support/escpos_raster_reader.h"

using namespace corvel;
using test::EscPosRasterReader;

namespace {

// An image with a diagonal of black dots and a solid last row, so that a shifted or lost row shows.
QByteArray diagonal(int widthBytes, int rows) {
    // Rows must be at least 1, because the solid row is placed at index rows - 1.
    QByteArray image(qsizetype(widthBytes) * rows, '\0');
    for (int y = 0; y < rows; ++y) {
        // The diagonal starts again at the left edge once it has crossed the width: with 24 dots,
        // row 255 has its dot at column 15.
        const int x = y % (widthBytes * 8);
        image[qsizetype(y) * widthBytes + x / 8] = char(0x80 >> (x % 8));
    }
    image.replace(qsizetype(rows - 1) * widthBytes, widthBytes, QByteArray(widthBytes, char(0xFF)));
    return image;
}

}  // namespace

TEST(EscPosRasterReader, ReadsBackEveryDotOfTheWritersJob) {
    // More than 255 rows, so the picture has to be joined from two bands, and the join falls
    // inside the diagonal.
    const int widthBytes = 3, rows = 300;
    const QByteArray image = diagonal(widthBytes, rows);
    const EscPosRasterReader::Print print = EscPosRasterReader::read(EscPos::job(image, widthBytes, rows, true));
    ASSERT_TRUE(print.ok()) << print.error.toStdString();
    EXPECT_EQ(print.bands, 2);
    EXPECT_EQ(print.feedLines, 4);
    EXPECT_TRUE(print.cut);
    ASSERT_EQ(print.image.size(), QSize(24, 300));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool black = y == rows - 1 || x == y % 24;
            ASSERT_EQ(print.image.pixel(x, y), black ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
        }
    }

    // The image still holds 300 rows; a buffer longer than the declared size is accepted and only
    // its first row is sent.
    const EscPosRasterReader::Print uncut = EscPosRasterReader::read(EscPos::job(image, widthBytes, 1, false));
    EXPECT_TRUE(uncut.ok());
    EXPECT_FALSE(uncut.cut);
    EXPECT_EQ(uncut.bands, 1);

    // No rows means no band, which is a valid job with a null image and not an error.
    const EscPosRasterReader::Print blank = EscPosRasterReader::read(EscPos::job({}, widthBytes, 0, true));
    EXPECT_TRUE(blank.ok());
    EXPECT_TRUE(blank.image.isNull());
}

TEST(EscPosRasterReader, RefusesWhatItCannotAccountFor) {
    const QByteArray job = EscPos::job(diagonal(3, 10), 3, 10, true);
    // The opening commands take 5 bytes and the band header 8, so the 30 data bytes run from 13 to
    // 43; 9 closing bytes make the job 52 long.
    const qsizetype bandStart = 5, dataStart = bandStart + 8, dataEnd = dataStart + 30;
    // Offsets name the start of the command, even when its data is what falls short. An unknown
    // command is quoted with up to four bytes, so "Total" shows as 54 6F 74 61. The largest
    // declarable band is 65535 * 65535 = 4294836225 bytes, too big for a signed 32-bit product.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"band data cut short", job.first(dataEnd - 1), "offset 5: raster band of 30 bytes with 29 left"},
        {"band header cut short", job.first(dataStart - 1), "offset 5: command cut short: 1D 76 30 00 03 00 0A"},
        {"text between commands", job.first(dataEnd) + "Total" + job.sliced(dataEnd),
         "offset 43: unknown command 54 6F 74 61"},
        {"unknown command", QByteArray::fromHex("1B40 1B2101"), "offset 2: unknown command 1B 21 01"},
        {"lone escape at the end", job + "\x1b", "offset 52: unknown command 1B"},
        {"feed without its count", QByteArray::fromHex("1B40 1B64"), "offset 2: command cut short: 1B 64"},
        {"cut of an unknown kind", QByteArray::fromHex("1D5607"), "offset 0: unknown command 1D 56 07"},
        {"double-width raster", QByteArray::fromHex("1D763001 01000100 FF"),
         "offset 0: scaled raster mode 1 not supported"},
        {"empty band", QByteArray::fromHex("1D763000 00000100"), "offset 0: empty raster band 0 x 1"},
        {"bands of two widths", QByteArray::fromHex("1D763000 01000100 FF 1D763000 02000100 FFFF"),
         "offset 9: raster band 2 bytes wide after bands 1 bytes wide"},
        {"declared size past any buffer", QByteArray::fromHex("1D763000 FFFFFFFF 00"),
         "offset 0: raster band of 4294836225 bytes with 1 left"},
    };
    for (const auto& c : cases) {
        const EscPosRasterReader::Print print = EscPosRasterReader::read(c.bytes);
        EXPECT_EQ(print.error.toStdString(), c.error) << c.name;
        EXPECT_TRUE(print.image.isNull()) << c.name;
        // Holds also for the case of two widths, where a valid band was read before the error.
        EXPECT_EQ(print.bands, 0) << c.name;
    }
}
