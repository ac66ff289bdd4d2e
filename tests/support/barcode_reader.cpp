#include "support/barcode_reader.h"

#include <gtest/gtest.h>

#include <zbar.h>

#include <algorithm>
#include <vector>

namespace corvel::test {

namespace {

using namespace zbar;

// Every symbol in one grey image, read by a scanner of its own: zbar's command-line reader keeps one scanner for a
// batch of images, and misses in near-identical images codes it reads alone.
QStringList readOne(const QImage& image, int density) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    // zbar wants the rows packed one after the other, without the padding a QImage line may carry.
    std::vector<unsigned char> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        std::copy_n(grey.constScanLine(y), width, pixels.begin() + std::ptrdiff_t(y) * width);
    }
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // The reader's own defaults: every symbology it enables unasked.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_X_DENSITY, density);
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_Y_DENSITY, density);
    zbar_image_t* zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, unsigned(width), unsigned(height));
    zbar_image_set_data(zimage, pixels.data(), pixels.size(), nullptr);
    QStringList codes;
    if (zbar_scan_image(scanner, zimage) < 0) {
        ADD_FAILURE() << "zbar could not scan an image of " << width << "x" << height;
    }
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(zimage); symbol;
         symbol = zbar_symbol_next(symbol)) {
        codes << QString::fromLatin1(zbar_get_symbol_name(zbar_symbol_get_type(symbol))) + QLatin1Char(':') +
                     QString::fromUtf8(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol)));
    }
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    codes.sort();
    return codes;
}

}  // namespace

std::vector<QStringList> BarcodeReader::read(const std::vector<QImage>& images, int density) {
    std::vector<QStringList> codes;
    codes.reserve(images.size());
    for (const QImage& image : images) {
        codes.push_back(readOne(image, density));
    }
    return codes;
}

QStringList BarcodeReader::read(const QImage& image) {
    return read(std::vector<QImage>{image}).front();
}

QImage BarcodeReader::dots(const QImage& page) {
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    QImage out(grey.size(), QImage::Format_Mono);
    out.setColor(0, qRgb(255, 255, 255));
    out.setColor(1, qRgb(0, 0, 0));
    out.fill(0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (in[x] < 128) {
                out.setPixel(x, y, 1);
            }
        }
    }
    return out;
}

QImage BarcodeReader::blurred(const QImage& dots) {
    // Seen finer than the dots (four pixels a dot), each pixel the mean of those within one dot of it: a box
    // blur, its two passes as running sums.
    const QImage in = dots.convertToFormat(QImage::Format_Grayscale8)
                          .scaled(dots.size() * blurScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    constexpr int reach = blurScale;
    constexpr int window = 2 * reach + 1;
    const int w = in.width();
    const int h = in.height();
    const auto at = [](int i, int n) { return std::clamp(i, 0, n - 1); };
    std::vector<int> across(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = in.constScanLine(y);
        int sum = 0;
        for (int dx = -reach; dx <= reach; ++dx) {
            sum += row[at(dx, w)];
        }
        for (int x = 0; x < w; ++x) {
            across[size_t(y) * size_t(w) + size_t(x)] = sum;
            sum += row[at(x + reach + 1, w)] - row[at(x - reach, w)];
        }
    }
    QImage out(in.size(), QImage::Format_Grayscale8);
    std::vector<int> sums(size_t(w), 0);
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int x = 0; x < w; ++x) {
            sums[size_t(x)] += across[size_t(at(dy, h)) * size_t(w) + size_t(x)];
        }
    }
    for (int y = 0; y < h; ++y) {
        uchar* line = out.scanLine(y);
        const size_t enter = size_t(at(y + reach + 1, h)) * size_t(w);
        const size_t leave = size_t(at(y - reach, h)) * size_t(w);
        for (int x = 0; x < w; ++x) {
            line[x] = static_cast<uchar>(sums[size_t(x)] / (window * window));
            sums[size_t(x)] += across[enter + size_t(x)] - across[leave + size_t(x)];
        }
    }
    return out;
}

}  // namespace corvel::test
