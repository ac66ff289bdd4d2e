/*
 * Reduces a colour raster to one bit per dot, then wraps those bits in printer commands. The
 * image, widthBytes and rows that monochrome returns are what job takes, so the two run in that
 * order. Neither keeps state, and both check their sizes before touching a buffer.
 */
#include "printing/esc_pos.h"

#include <algorithm>
#include <stdexcept>

namespace corvel {

namespace {

constexpr int maxBandRows = 255;
constexpr char initialise[] = {0x1B, 0x40};
constexpr char lineSpacingZero[] = {0x1B, 0x33, 0x00};
constexpr char rasterImage[] = {0x1D, 0x76, 0x30, 0x00};
constexpr char defaultLineSpacing[] = {0x1B, 0x32};
constexpr char feedFourLines[] = {0x1B, 0x64, 0x04};
constexpr char partialCut[] = {0x1D, 0x56, 0x42, 0x00};

void append(QByteArray& out, const char* bytes, qsizetype size) {
    out.append(bytes, size);
}

}  // namespace

EscPos::Monochrome EscPos::monochrome(QByteArrayView rgba, int width, int height, int printerDots, int darkness) {
    if (width < 0 || height < 0 || printerDots <= 0) {
        throw std::invalid_argument("invalid raster size");
    }
    if (rgba.size() < qsizetype(width) * height * 4) {
        throw std::invalid_argument("raster shorter than its size");
    }
    // Rounded up to whole bytes: 576 dots take 72 bytes, 580 take 73 with the last four bits left
    // white.
    const int widthBytes = (printerDots + 7) / 8;
    const int offset = width < printerDots ? (printerDots - width) / 2 : 0;
    const int columns = std::min(width, printerDots);

    Monochrome result;
    result.widthBytes = widthBytes;
    result.image = QByteArray(qsizetype(height) * widthBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(result.image.data());
    const auto* in = reinterpret_cast<const unsigned char*>(rgba.data());
    int lastBlackRow = -1;
    for (int r = 0; r < height; ++r) {
        // Each row starts from the full width, not from columns, so the pixels cut off on the
        // right of a wide raster are skipped.
        const unsigned char* pixel = in + qsizetype(r) * width * 4;
        unsigned char* row = out + qsizetype(r) * widthBytes;
        bool black = false;
        for (int c = 0; c < columns; ++c, pixel += 4) {
            // The weights add up to 1000, so a grey keeps its value; pure red gives 76 and prints
            // when darkness is above that. Pixels with alpha under 128 stay white.
            if (pixel[3] >= 128 && (299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) / 1000 < darkness) {
                const int dot = offset + c;
                // Dot 10 sets bit 0x20 of byte 1.
                row[dot >> 3] |= static_cast<unsigned char>(0x80 >> (dot & 7));
                black = true;
            }
        }
        if (black) {
            lastBlackRow = r;
        }
    }
    // A raster without a black dot leaves lastBlackRow at -1, which gives 0 rows and an empty
    // image.
    result.rows = lastBlackRow + 1;
    result.image.truncate(qsizetype(result.rows) * widthBytes);
    return result;
}

QByteArray EscPos::job(QByteArrayView image, int widthBytes, int rows, bool cut) {
    if (widthBytes <= 0 || widthBytes > 0xFFFF || rows < 0 || image.size() < qsizetype(rows) * widthBytes) {
        throw std::invalid_argument("image shorter than its rows");
    }
    // 600 rows make 3 bands of 255, 255 and 90; 0 rows make none, and the job still feeds.
    const int bands = (rows + maxBandRows - 1) / maxBandRows;
    QByteArray out;
    out.reserve(sizeof initialise + sizeof lineSpacingZero + bands * (sizeof rasterImage + 4) +
                qsizetype(rows) * widthBytes + sizeof defaultLineSpacing + sizeof feedFourLines + sizeof partialCut);
    append(out, initialise, sizeof initialise);
    append(out, lineSpacingZero, sizeof lineSpacingZero);
    for (int first = 0; first < rows; first += maxBandRows) {
        const int n = std::min(maxBandRows, rows - first);
        append(out, rasterImage, sizeof rasterImage);
        // Two bytes each, low byte first, hence the 0xFFFF limit on widthBytes.
        const char size[] = {char(widthBytes % 256), char(widthBytes / 256), char(n % 256), char(n / 256)};
        append(out, size, sizeof size);
        out.append(image.sliced(qsizetype(first) * widthBytes, qsizetype(n) * widthBytes));
    }
    append(out, defaultLineSpacing, sizeof defaultLineSpacing);
    append(out, feedFourLines, sizeof feedFourLines);
    if (cut) {
        append(out, partialCut, sizeof partialCut);
    }
    return out;
}

}  // namespace corvel
