#include "printing/pdf_page_renderer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <cmath>

#include "core/app_exception.h"

namespace corvel {

PageRaster PdfPageRenderer::firstPage(const QByteArray& pdf, double dotsPerInch) {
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
    const QSize pixels(std::max(1, int(std::lround(points.width() * dotsPerInch / 72.0))),
                       std::max(1, int(std::lround(points.height() * dotsPerInch / 72.0))));
    const QImage page = document.render(0, pixels);
    if (page.isNull()) {
        throw AppException(ErrorCode::printFailed, QStringLiteral("empty document"));
    }
    QImage onWhite(pixels, QImage::Format_RGBA8888);
    onWhite.fill(Qt::white);
    {
        QPainter painter(&onWhite);
        painter.drawImage(0, 0, page);
    }
    PageRaster raster;
    raster.width = onWhite.width();
    raster.height = onWhite.height();
    raster.rgba = QByteArray(reinterpret_cast<const char*>(onWhite.constBits()), onWhite.sizeInBytes());
    return raster;
}

}  // namespace corvel
