#pragma once

#include <QColor>
#include <QMargins>
#include <QRectF>

class QPainter;

namespace corvel {

class Theme;

// Soft shadows under rounded surfaces, as the elevation levels of the design system cast them. Each layer is drawn
// from a small blurred tile, cached per corner radius, blur, colour and pixel ratio, and stretched to any size in
// nine pieces, so a shadow costs a few pixmap copies however large the surface is.
class ElevationShadow {
public:
    // One shadow: a copy of the surface grown by spread, moved down by offsetY and blurred (blur as the design
    // tools give it, in device-independent pixels).
    struct Layer {
        QColor color;
        double offsetY = 0;
        double blur = 0;
        double spread = 0;
    };

    // The shadow of surface at an elevation level (0 casts none). In dark themes the shadow keeps only its soft
    // layers, a little darker: a tight layer there reads as a dirty edge rather than as depth.
    static void paint(QPainter& painter, const QRectF& surface, double radius, int elevation, const Theme& theme);
    static void paintLayer(QPainter& painter, const QRectF& surface, double radius, const Layer& layer);
    // How far the shadow of an elevation reaches outside its surface, on each side.
    static QMargins reach(int elevation, const Theme& theme);
};

}  // namespace corvel
