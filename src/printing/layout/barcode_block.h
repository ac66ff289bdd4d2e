#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <vector>

#include "printing/layout/layout_element.h"

namespace corvel {

enum class Symbology { code128, ean13, ean8, upca, qr };

// A barcode encoded by zint and drawn from its vector output as filled rectangles (sharp at any printer
// resolution), stretched to width by height points (a QR code stays square) and placed by an absolute alignment.
// The symbol carries its standard quiet zones, so that it scans even when something is printed close by.
class BarcodeBlock : public LayoutElement {
public:
    // Throws std::runtime_error with zint's message when the data cannot be encoded in that symbology. For EAN
    // and UPC, data without its check digit gets it added; data with one must have the right one.
    BarcodeBlock(Symbology symbology, const QString& data, double width, double height,
                 Qt::Alignment align = Qt::AlignHCenter);

    double heightFor(double width) const override;
    double naturalWidth() const override { return m_width; }
    void paint(QPainter& painter, const QRectF& box) const override;

    Symbology symbology() const { return m_symbology; }
    // The symbol's width in modules (narrowest bars), quiet zones included.
    double moduleCount() const;
    // The same symbol drawn at another size.
    std::shared_ptr<BarcodeBlock> resized(double width, double height) const;
    // The text zint encoded (with a computed check digit for EAN and UPC).
    const QString& encodedText() const { return m_encoded; }

private:
    QSizeF size(double available) const;

    Symbology m_symbology;
    double m_width;
    double m_height;
    Qt::Alignment m_align;
    QString m_encoded;
    QSizeF m_vectorSize;
    std::vector<QRectF> m_bars;
};

}  // namespace corvel
