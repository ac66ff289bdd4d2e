/*
 * Renders page 0 of a PDF held in memory and flattens it onto white as tightly packed RGBA bytes.
 * Each call builds its own document and keeps nothing afterwards. Raster size and pixelWidth both
 * go through the same rounding, so a caller can turn pixels back into points without drift.
 */
#include "printing/pdf_page_renderer.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>
#include <cmath>

#include "core/app_exception.h"

namespace corvel {

namespace {

// At least 1, so a tiny page still asks for a drawable image. 226.77 points at 182.88 dots per
// inch gives 576.
int pixels(double points, double dotsPerInch) {
    return std::max(1, int(std::lround(points * dotsPerInch / 72.0)));
}

}  // namespace

// A page 100 points wide at 100 dots per inch is 139 pixels, so a pixel is 0.7194 points, not
// 0.72.
double PdfPageRenderer::pixelWidth(double pageWidthPoints, double dotsPerInch) {
    return pageWidthPoints / pixels(pageWidthPoints, dotsPerInch);
}

PageRaster PdfPageRenderer::firstPage(const QByteArray& pdf, double dotsPerInch) {
    // The document reads from the buffer while rendering, so both are declared before it and
    // destroyed after it.
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready) {
        throw AppException(ErrorCode::printFailed, QStringLiteral("unreadable document"));
    }
    if (document.pageCount() < 1) {
        throw AppException(ErrorCode::printFailed, QStringLiteral("empty document"));
    }
    const QSizeF points = document.pagePointSize(0);
    const QImage page =
        document.render(0, QSize(pixels(points.width(), dotsPerInch), pixels(points.height(), dotsPerInch)));
    if (page.isNull()) {
        throw AppException(ErrorCode::printFailed, QStringLiteral("empty document"));
    }
    // One pass from the rendered page into the raster's own bytes, laid on white as it goes: a white page drawn
    // under it and then copied out would touch every pixel three more times.
    const QImage argb = page.format() == QImage::Format_ARGB32_Premultiplied || page.format() == QImage::Format_ARGB32
                            ? page
                            : page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool premultiplied = argb.format() == QImage::Format_ARGB32_Premultiplied;
    PageRaster raster;
    raster.width = argb.width();
    raster.height = argb.height();
    // Widening before the multiplication keeps a large page from overflowing int. The bytes may
    // start uninitialised because the loop writes all four of each pixel.
    raster.rgba = QByteArray(qsizetype(raster.width) * raster.height * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(raster.rgba.data());
    for (int y = 0; y < raster.height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < raster.width; ++x, out += 4) {
            const QRgb pixel = in[x];
            const uint alpha = qAlpha(pixel);
            const uint white = 255 - alpha;
            // Premultiplied colour already carries its alpha, so adding white's share finishes the
            // blend: black at alpha 128 becomes 127.
            if (premultiplied) {
                out[0] = uchar(qRed(pixel) + white);
                out[1] = uchar(qGreen(pixel) + white);
                out[2] = uchar(qBlue(pixel) + white);
            } else {
                // Adding 127 rounds to the nearest value: a channel of 100 at alpha 128 gives
                // 45312 / 255, so 177.
                out[0] = uchar((qRed(pixel) * alpha + 255 * white + 127) / 255);
                out[1] = uchar((qGreen(pixel) * alpha + 255 * white + 127) / 255);
                out[2] = uchar((qBlue(pixel) * alpha + 255 * white + 127) / 255);
            }
            out[3] = 255;
        }
    }
    return raster;
}

}  // namespace corvel
