/*
 * Walks an ESC/POS job command by command and rebuilds the printed page from its raster bands.
 * read() first works out a command's length from its leading bytes, checks that the job holds that
 * much, and then acts on it and moves on. Bands are collected as views into the job and copied
 * into one image at the end. The first command that does not fit ends the reading with an error.
 */
#include "support/escpos_raster_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace corvel::test {

namespace {

constexpr unsigned char esc = 0x1B;
constexpr unsigned char gs = 0x1D;

// The dots point into the job's own bytes, eight dots a byte and rows packed without padding, so a
// band must not outlive the job.
struct Band {
    QByteArrayView dots;
    int widthBytes = 0;
    int rows = 0;
};

// Checks no bounds itself: callers compare with left() before they read, take or skip.
class Cursor {
public:
    explicit Cursor(QByteArrayView bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_at >= m_bytes.size(); }
    qsizetype offset() const { return m_at; }
    qsizetype left() const { return m_bytes.size() - m_at; }
    int byte(qsizetype i) const { return static_cast<unsigned char>(m_bytes[m_at + i]); }
    QByteArrayView take(qsizetype count) {
        const QByteArrayView taken = m_bytes.sliced(m_at, count);
        m_at += count;
        return taken;
    }
    void skip(qsizetype count) { m_at += count; }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

QString hexAt(const Cursor& in, qsizetype count) {
    QByteArray bytes;
    for (qsizetype i = 0; i < std::min(count, in.left()); ++i) {
        bytes.append(char(in.byte(i)));
    }
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Takes the width of the first band for the whole image; read() has already refused a job whose
// bands differ in width.
QImage stack(const std::vector<Band>& bands) {
    if (bands.empty()) {
        return {};
    }
    const int widthBytes = bands.front().widthBytes;
    int rows = 0;
    for (const Band& band : bands) {
        rows += band.rows;
    }
    QImage image(widthBytes * 8, rows, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    int y = 0;
    for (const Band& band : bands) {
        for (int r = 0; r < band.rows; ++r, ++y) {
            // Row by row, since QImage pads its lines to four bytes: a band 9 bytes wide fills 9
            // of a line's 12.
            std::memcpy(image.scanLine(y), band.dots.data() + qsizetype(r) * band.widthBytes, band.widthBytes);
        }
    }
    return image;
}

}  // namespace

EscPosRasterReader::Print EscPosRasterReader::read(QByteArrayView job) {
    Print print;
    std::vector<Band> bands;
    Cursor in(job);
    // Starts from a fresh Print, so nothing read so far shows beside the error. The cursor moves
    // only once a command is fully checked, so the offset is that of the refused command's start.
    const auto refuse = [&](const QString& why) {
        Print refused;
        refused.error = QStringLiteral("offset %1: %2").arg(in.offset()).arg(why);
        return refused;
    };
    while (!in.atEnd()) {
        const int lead = in.byte(0);
        // A lone last byte gives -1, which matches no command and is refused as unknown.
        const int command = in.left() >= 2 ? in.byte(1) : -1;
        // Each command's length once its first bytes are known; 0 for a command this reader does not know.
        qsizetype length = 0;
        if (lead == esc && (command == '@' || command == '2')) {  // initialise, default line spacing
            length = 2;
        } else if (lead == esc && (command == '3' || command == 'd')) {  // line spacing n dots, feed n lines
            length = 3;
        } else if (lead == gs && command == 'V') {  // cut m, and a feed n for m 65 or 66
            // A missing mode byte counts as 0, giving length 3, so the cut is reported as cut
            // short and not as unknown.
            const int mode = in.left() >= 3 ? in.byte(2) : 0;
            length = mode == 0 || mode == 1 || mode == 48 || mode == 49 ? 3 : mode == 65 || mode == 66 ? 4 : 0;
        } else if (lead == gs && command == 'v' && (in.left() < 3 || in.byte(2) == '0')) {  // raster bit image
            length = 8;
        }
        if (length == 0) {
            return refuse(QStringLiteral("unknown command ") + hexAt(in, 4));
        }
        if (in.left() < length) {
            return refuse(QStringLiteral("command cut short: ") + hexAt(in, length));
        }
        if (lead == esc && command == 'd') {
            print.feedLines += in.byte(2);
        } else if (lead == gs && command == 'V') {
            print.cut = true;
        } else if (lead == gs && command == 'v') {
            const int mode = in.byte(3);
            if (mode != 0 && mode != 48) {
                return refuse(QStringLiteral("scaled raster mode %1 not supported").arg(mode));
            }
            Band band;
            // Low byte first: 44 and 1 make 44 + 256 = 300.
            band.widthBytes = in.byte(4) + 256 * in.byte(5);
            band.rows = in.byte(6) + 256 * in.byte(7);
            if (band.widthBytes == 0 || band.rows == 0) {
                return refuse(QStringLiteral("empty raster band %1 x %2").arg(band.widthBytes).arg(band.rows));
            }
            if (!bands.empty() && band.widthBytes != bands.front().widthBytes) {
                return refuse(QStringLiteral("raster band %1 bytes wide after bands %2 bytes wide")
                                  .arg(band.widthBytes)
                                  .arg(bands.front().widthBytes));
            }
            const qsizetype size = qsizetype(band.widthBytes) * band.rows;
            // Checked while the cursor is still on the command, and before take(), which needs
            // that many bytes to be there.
            if (in.left() - length < size) {
                return refuse(QStringLiteral("raster band of %1 bytes with %2 left").arg(size).arg(in.left() - length));
            }
            in.skip(length);
            band.dots = in.take(size);
            bands.push_back(band);
            // The cursor is already past header and dots; the skip below would drop eight bytes of
            // the next command.
            continue;
        }
        in.skip(length);
    }
    print.bands = static_cast<int>(bands.size());
    print.image = stack(bands);
    return print;
}

}  // namespace corvel::test
