/*
 * Checks how RGBA pixels become one-bit rows and how those rows are wrapped into the byte stream
 * of a receipt printer. Tests paint single dots on a white Raster, turn it into a Monochrome
 * through mono(), and hand that result's image, byte width and row count to EscPos::job. Sizes and
 * offsets are counted by hand from the command and row lengths, so a change to a command or to the
 * band height moves them.
 */
#include <gtest/gtest.h>

#include "printing/esc_pos.h"

using namespace corvel;

namespace {

// A white, opaque raster whose pixels tests set one by one.
struct Raster {
    // The cast comes before the multiplication, so the buffer size is computed in qsizetype and
    // not in int.
    Raster(int w, int h) : width(w), height(h), rgba(qsizetype(w) * h * 4, char(255)) {}
    // Writes straight through the data pointer without a bounds check, so x and y must lie inside
    // the raster.
    void set(int x, int y, int r, int g, int b, int a = 255) {
        char* p = rgba.data() + (qsizetype(y) * width + x) * 4;
        p[0] = char(r), p[1] = char(g), p[2] = char(b), p[3] = char(a);
    }
    EscPos::Monochrome mono(int dots = 576, int darkness = 165) const {
        return EscPos::monochrome(rgba, width, height, dots, darkness);
    }
    int width;
    int height;
    QByteArray rgba;
};

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

}  // namespace

TEST(EscPos, ReceiptPageInTwoBands) {
    // A band holds at most 255 rows here, so 300 rows split into 255 and 45.
    Raster raster(576, 300);
    raster.set(0, 0, 0, 0, 0);
    raster.set(575, 299, 0, 0, 0);
    const EscPos::Monochrome mono = raster.mono();
    ASSERT_EQ(mono.widthBytes, 72);
    ASSERT_EQ(mono.rows, 300);

    const QByteArray job = EscPos::job(mono.image, mono.widthBytes, mono.rows, true);
    // 2 + 3 opening bytes, 8 + 255 * 72 for the first band, 8 + 45 * 72 for the second, 2 + 3 + 4
    // closing bytes.
    ASSERT_EQ(job.size(), 21'630);
    // The last four bytes are the band's width in bytes and its rows, low byte first: 48 00 is 72,
    // FF 00 is 255.
    const QByteArray firstBand =
        hex("1B40"
            "1B3300"
            "1D763000"
            "4800FF00");
    EXPECT_EQ(job.first(firstBand.size()), firstBand);
    qsizetype at = firstBand.size();
    EXPECT_EQ(job.at(at), char(0x80));  // top-left dot
    at += 18'360;
    EXPECT_EQ(job.mid(at, 8), hex("1D763000"
                                  "48002D00"));
    at += 8 + 3'240;
    EXPECT_EQ(job.at(at - 1), char(0x01));  // bottom-right dot
    EXPECT_EQ(job.mid(at), hex("1B32"
                               "1B6404"
                               "1D564200"));

    // Without the cut the job lacks just its last four bytes.
    EXPECT_EQ(EscPos::job(mono.image, mono.widthBytes, mono.rows, false).size(), 21'626);
}

TEST(EscPos, LuminanceAndAlpha) {
    struct Case {
        int r, g, b, a, darkness;
        bool black;
    };
    // The usual 0.299, 0.587 and 0.114 weights give 124.2 for (200, 100, 50): black at darkness
    // 125, white at 124. The comparison is strict, so grey 165 at 165 stays white. Alpha is a
    // cutoff at 128, not a blend: black at alpha 127 blended over white would be about 128 and
    // would print.
    const Case cases[] = {
        {200, 100, 50, 255, 165, true},   {200, 100, 50, 255, 124, false}, {200, 100, 50, 255, 125, true},
        {0, 0, 0, 0, 165, false},         {0, 0, 0, 127, 165, false},      {0, 0, 0, 128, 165, true},
        {165, 165, 165, 255, 165, false}, {164, 164, 164, 255, 165, true}, {255, 255, 255, 255, 240, false},
    };
    for (const Case& c : cases) {
        Raster raster(8, 1);
        // Column 3 of a single byte is 0x80 >> 3, the 0x10 expected below.
        raster.set(3, 0, c.r, c.g, c.b, c.a);
        const EscPos::Monochrome mono = raster.mono(8, c.darkness);
        EXPECT_EQ(mono.rows, c.black ? 1 : 0) << c.r << "," << c.g << "," << c.b << "," << c.a << " @" << c.darkness;
        if (c.black) {
            EXPECT_EQ(mono.image, hex("10"));
        }
    }
}

TEST(EscPos, PlacementAndTrailingRows) {
    // Narrower than the printer: centred, 8 blank dots on the left.
    Raster narrow(560, 1);
    narrow.set(0, 0, 0, 0, 0);
    EscPos::Monochrome mono = narrow.mono();
    EXPECT_EQ(mono.image.at(0), 0);
    EXPECT_EQ(mono.image.at(1), char(0x80));

    // Wider: the leftmost 576 columns only.
    Raster wide(600, 2);
    wide.set(575, 0, 0, 0, 0);
    // Column 576 is cut off, which leaves row 1 blank and therefore dropped.
    wide.set(576, 1, 0, 0, 0);
    mono = wide.mono();
    EXPECT_EQ(mono.rows, 1);
    EXPECT_EQ(mono.image.at(71), char(0x01));

    // Blank rows above the last printed row are kept as zero bytes, those below are dropped.
    Raster page(384, 10);
    // Column 9 is the second bit of byte 1, hence 0x40 at 5 * 48 + 1.
    page.set(9, 5, 0, 0, 0);
    mono = page.mono(384);
    EXPECT_EQ(mono.widthBytes, 48);
    EXPECT_EQ(mono.rows, 6);
    EXPECT_EQ(mono.image.size(), 6 * 48);
    EXPECT_EQ(mono.image.count('\0'), 6 * 48 - 1);
    EXPECT_EQ(mono.image.at(5 * 48 + 1), char(0x40));

    EXPECT_EQ(Raster(512, 1).mono(512).widthBytes, 64);

    // A blank page: no band at all.
    mono = Raster(576, 40).mono();
    EXPECT_EQ(mono.rows, 0);
    EXPECT_EQ(EscPos::job(mono.image, mono.widthBytes, mono.rows, true), hex("1B40"
                                                                             "1B3300"
                                                                             "1B32"
                                                                             "1B6404"
                                                                             "1D564200"));
    EXPECT_EQ(EscPos::job(mono.image, mono.widthBytes, mono.rows, false), hex("1B40"
                                                                              "1B3300"
                                                                              "1B32"
                                                                              "1B6404"));
}

TEST(EscPos, RefusesBuffersShorterThanTheirSize) {
    // 2 x 2 pixels need 16 bytes, and one row of 72 bytes needs 72; both get 10.
    EXPECT_THROW(EscPos::monochrome(QByteArray(10, '\0'), 2, 2, 576, 165), std::invalid_argument);
    EXPECT_THROW(EscPos::job(QByteArray(10, '\0'), 72, 1, true), std::invalid_argument);
}
