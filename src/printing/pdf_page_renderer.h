#pragma once

#include <QByteArray>

#include "printing/page_raster.h"

namespace corvel {

// Renders the first page of a PDF for raster printing.
class PdfPageRenderer {
public:
    // The page at the resolution given, composited on white (the renderer leaves the background transparent).
    // Throws PRINT_FAILED: "empty document" when there is no page, "unreadable document" when it cannot be read.
    static PageRaster firstPage(const QByteArray& pdf, double dotsPerInch);
    // How wide, in points of the page, one pixel of that raster is, for a page this many points wide: the
    // raster is a whole number of pixels wide, so this is not quite 72 / dotsPerInch.
    static double pixelWidth(double pageWidthPoints, double dotsPerInch);
};

}  // namespace corvel
