#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace corvel::test {

// Reads back what a receipt printer would print of an ESC/POS job made of raster bit images: the commands our
// EscPos writer emits, nothing else. A stream it cannot account for byte by byte is refused, never guessed at.
class EscPosRasterReader {
public:
    struct Print {
        QImage image;  // every raster band stacked top to bottom, white paper, black dots; null without a band
        int bands = 0;
        int feedLines = 0;
        bool cut = false;
        QString error;  // why the stream was refused; the other fields are then empty
        bool ok() const { return error.isEmpty(); }
    };

    static Print read(QByteArrayView job);
};

}  // namespace corvel::test
