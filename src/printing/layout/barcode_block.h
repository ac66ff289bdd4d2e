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
    // The width of the bars alone in modules, from the first bar to the last (the quiet zones left out).
    double barModules() const;
    // The same symbol drawn at another size.
    std::shared_ptr<BarcodeBlock> resized(double width, double height) const;
    // The same symbol on a printer's dot grid, dot points apart from the page's corner: every module moduleDots
    // dots wide (and high, for a QR code), its first module on a dot. It keeps that size in any box, centred on
    // the box (or at the side of its alignment) and moved by less than a dot to the grid, so that it may reach
    // into the page's margins; height is that of the bars.
    std::shared_ptr<BarcodeBlock> onDots(double dot, int moduleDots, double height) const;
    // The whole number of dots a module gets for the symbol to be about width wide: the nearest, or the most that
    // fit when nearest is false; never below least.
    int moduleDotsFor(double width, double dot, bool nearest, int least) const;
    // The text zint encoded (with a computed check digit for EAN and UPC).
    const QString& encodedText() const { return m_encoded; }

private:
    QSizeF size(double available) const;

    Symbology m_symbology;
    double m_width;
    double m_height;
    double m_dot = 0;  // the dot grid it is drawn on; 0 when it is drawn anywhere
    Qt::Alignment m_align;
    QString m_encoded;
    QSizeF m_vectorSize;
    std::vector<QRectF> m_bars;
};

}  // namespace corvel
