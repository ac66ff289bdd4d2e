#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace corvel {

// Turns a page raster into the one ESC/POS job a receipt printer prints it from: raster bit images only.
class EscPos {
public:
    struct Monochrome {
        QByteArray image;  // rows of widthBytes bytes, most significant bit leftmost, 1 = black dot
        int rows = 0;      // rows kept: the blank rows under the last printed one are dropped
        int widthBytes = 0;
    };

    // rgba holds width x height pixels of 4 bytes (red, green, blue, alpha), top row first. A raster narrower
    // than the printer is centred; a wider one keeps its leftmost printerDots columns. Throws
    // std::invalid_argument when rgba is shorter than the size given (and job when the image is shorter than its rows).
    static Monochrome monochrome(QByteArrayView rgba, int width, int height, int printerDots, int darkness);

    // Initialise, line spacing 0, the image in bands of at most 255 rows, default spacing, feed 4 lines and,
    // when cut is set, a partial cut.
    static QByteArray job(QByteArrayView image, int widthBytes, int rows, bool cut);
};

}  // namespace corvel
