#include "ui/controls/elevation_shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "ui/theme/theme.h"

namespace corvel {

namespace {

struct LevelLayer {
    double offsetY;
    double blur;
    double spread;
    double opacity;
};

// The three layers (umbra, penumbra, ambient) of the design system's elevation levels, in design pixels.
std::array<LevelLayer, 3> levelLayers(int elevation) {
    switch (elevation) {
        case 1:
            return {{{2, 1, -1, 0.20}, {1, 1, 0, 0.14}, {1, 3, 0, 0.12}}};
        case 2:
            return {{{3, 1, -2, 0.20}, {2, 2, 0, 0.14}, {1, 5, 0, 0.12}}};
        case 3:
            return {{{3, 3, -2, 0.20}, {3, 4, 0, 0.14}, {1, 8, 0, 0.12}}};
        case 4:
            return {{{2, 4, -1, 0.20}, {4, 5, 0, 0.14}, {1, 10, 0, 0.12}}};
        case 6:
            return {{{3, 5, -1, 0.20}, {6, 10, 0, 0.14}, {1, 18, 0, 0.12}}};
        case 8:
            return {{{5, 5, -3, 0.20}, {8, 10, 1, 0.14}, {3, 14, 2, 0.12}}};
        default:
            return {{{8, 10, -5, 0.20}, {16, 24, 2, 0.14}, {6, 30, 5, 0.12}}};
    }
}

int nearestLevel(int elevation) {
    static constexpr std::array<int, 7> levels{1, 2, 3, 4, 6, 8, 16};
    for (const int level : levels) {
        if (elevation <= level) {
            return level;
        }
    }
    return 16;
}

// A blur of the given design radius as a standard deviation, as the design tools convert it.
double sigmaOf(double blur) {
    return blur > 0 ? blur * 0.57735 + 0.5 : 0.0;
}

// One pass of a running-sum box blur over an 8-bit mask, along rows (step 1) or columns (step stride).
void boxPass(std::vector<uchar>& data, int width, int height, int radius, bool rows) {
    if (radius <= 0) {
        return;
    }
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int step = rows ? 1 : width;
    std::vector<uchar> line(static_cast<std::size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const int origin = rows ? l * width : l;
        for (int i = 0; i < length; ++i) {
            line[static_cast<std::size_t>(i)] = data[static_cast<std::size_t>(origin + i * step)];
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? line[static_cast<std::size_t>(i)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            data[static_cast<std::size_t>(origin + i * step)] = static_cast<uchar>((sum + window / 2) / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= (out >= 0 && out < length) ? line[static_cast<std::size_t>(out)] : 0;
            sum += (in >= 0 && in < length) ? line[static_cast<std::size_t>(in)] : 0;
        }
    }
}

// Three box blurs come within a few percent of a gaussian of that standard deviation.
void gaussianBlur(std::vector<uchar>& data, int width, int height, double sigma) {
    const int radius = static_cast<int>(std::lround((std::sqrt(sigma * sigma * 4.0 + 1.0) - 1.0) / 2.0));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(data, width, height, radius, true);
        boxPass(data, width, height, radius, false);
    }
}

struct Tile {
    QPixmap pixmap;
    int corner = 0;  // device pixels of each corner piece (margin plus radius)
};

// The blurred shadow of a rounded square with a stretchable middle, in device pixels.
Tile tileFor(double radius, double blur, const QColor& color, qreal ratio) {
    const double sigma = sigmaOf(blur) * ratio;
    const int margin = static_cast<int>(std::ceil(3.0 * sigma)) + 1;
    const int rounded = static_cast<int>(std::ceil(radius * ratio));
    // The middle must lie beyond the blur's reach from both corners, or the edges come out too light.
    const int middle = 2 * margin + 2;
    const int side = 2 * (margin + rounded) + middle;
    const QString key =
        QStringLiteral("corvel-shadow:%1:%2:%3:%4").arg(radius).arg(blur).arg(color.rgba(), 0, 16).arg(ratio);
    Tile tile;
    tile.corner = margin + rounded;
    if (QPixmapCache::find(key, &tile.pixmap)) {
        return tile;
    }
    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(margin, margin, side - 2 * margin, side - 2 * margin), radius * ratio,
                             radius * ratio);
        painter.fillPath(shape, Qt::black);
    }
    std::vector<uchar> alpha(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        std::copy_n(mask.constScanLine(y), side, alpha.begin() + static_cast<std::ptrdiff_t>(y) * side);
    }
    gaussianBlur(alpha, side, side, sigma);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    const double opacity = color.alphaF();
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int a = static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y * side + x)] * opacity));
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    tile.pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, tile.pixmap);
    return tile;
}

}  // namespace

void ElevationShadow::paintLayer(QPainter& painter, const QRectF& surface, double radius, const Layer& layer) {
    if (layer.color.alpha() == 0) {
        return;
    }
    const QRectF body =
        surface.adjusted(-layer.spread, -layer.spread, layer.spread, layer.spread).translated(0, layer.offsetY);
    if (body.width() <= 0 || body.height() <= 0) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double cornerRadius = std::clamp(radius + layer.spread, 0.0, std::min(body.width(), body.height()) / 2);
    const Tile tile = tileFor(cornerRadius, layer.blur, layer.color, ratio);
    const double side = tile.pixmap.width();
    const double c = tile.corner;  // device pixels
    const double margin = c - std::ceil(cornerRadius * ratio);
    const QRectF outer = body.adjusted(-margin / ratio, -margin / ratio, margin / ratio, margin / ratio);
    const double cl = c / ratio;  // a corner piece in logical pixels
    const double cw = std::min(cl, outer.width() / 2);
    const double ch = std::min(cl, outer.height() / 2);
    const double sw = cw * ratio;
    const double sh = ch * ratio;
    // Target and source columns and rows: start corner, stretched middle, end corner.
    const std::array<double, 4> tx{outer.left(), outer.left() + cw, outer.right() - cw, outer.right()};
    const std::array<double, 4> ty{outer.top(), outer.top() + ch, outer.bottom() - ch, outer.bottom()};
    const std::array<double, 4> sx{0, sw, side - sw, side};
    const std::array<double, 4> sy{0, sh, side - sh, side};
    painter.save();
    // Corners are copied one to one and the rest is stretched from a line that is the same all along: smoothing
    // would only shift the shadow by half a pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(QPointF(tx[column], ty[row]), QPointF(tx[column + 1], ty[row + 1]));
            // The middle of the source is narrowed to its centre line: it holds the same values across.
            QRectF source(QPointF(sx[column], sy[row]), QPointF(sx[column + 1], sy[row + 1]));
            if (column == 1) {
                source.setLeft(side / 2 - 0.5);
                source.setRight(side / 2 + 0.5);
            }
            if (row == 1) {
                source.setTop(side / 2 - 0.5);
                source.setBottom(side / 2 + 0.5);
            }
            if (target.width() > 0 && target.height() > 0) {
                painter.drawPixmap(target, tile.pixmap, source);
            }
        }
    }
    painter.restore();
}

void ElevationShadow::paint(QPainter& painter, const QRectF& surface, double radius, int elevation,
                            const Theme& theme) {
    if (elevation <= 0) {
        return;
    }
    const bool dark = theme.inputs.dark;
    const QColor base = theme.scheme.shadow.isValid() ? theme.scheme.shadow : QColor(Qt::black);
    for (const LevelLayer& l : levelLayers(nearestLevel(elevation))) {
        if (dark && l.blur < 3) {
            continue;
        }
        QColor color = base;
        color.setAlphaF(static_cast<float>(std::min(1.0, l.opacity * (dark ? 2.2 : 1.0))));
        paintLayer(painter, surface, radius,
                   {color, l.offsetY * theme.scale(), l.blur * theme.scale(), l.spread * theme.scale()});
    }
}

QMargins ElevationShadow::reach(int elevation, const Theme& theme) {
    if (elevation <= 0) {
        return {};
    }
    double sides = 0;
    double top = 0;
    double bottom = 0;
    for (const LevelLayer& l : levelLayers(nearestLevel(elevation))) {
        const double extent = 3.0 * sigmaOf(l.blur) + 1.0 + l.spread;
        sides = std::max(sides, extent);
        top = std::max(top, extent - l.offsetY);
        bottom = std::max(bottom, extent + l.offsetY);
    }
    const auto scaled = [&theme](double value) { return static_cast<int>(std::ceil(value * theme.scale())); };
    return {scaled(sides), scaled(top), scaled(sides), scaled(bottom)};
}

}  // namespace corvel
