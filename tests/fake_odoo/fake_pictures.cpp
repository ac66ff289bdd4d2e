/*
 * Draws the demonstration shop's images with QPainter and returns them as base64 PNG text. A
 * product picture starts as a pale canvas, gets one of four shapes in one of four colours and is
 * then encoded; the logo paints its own transparent canvas and shares only the encoding step. The
 * drawing functions work in a fixed 100 x 100 space, so the caller must scale the painter before
 * calling them. Nothing is kept between calls, and the same arguments follow the same drawing
 * steps.
 */
#include "fake_pictures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace corvel::fake {

namespace {

// Plain 0xRRGGBB values: QColor::fromRgb() ignores the alpha byte and yields an opaque colour.
constexpr std::array<QRgb, 4> kColours = {0xDC2626, 0x16A34A, 0x2563EB, 0xEA580C};

// The PNG is written through the buffer straight into bytes, so no file is involved.
std::string encode(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

// Painter in a 100 x 100 space over a size x size picture on a light tint of the colour.
QImage canvas(int size, const QColor& colour) {
    QImage img(size, size, QImage::Format_RGB32);
    // Only the hue comes from the colour; the fixed saturation and lightness keep the background
    // pale, so the full-strength shape stands out.
    img.fill(QColor::fromHslF(colour.hslHueF(), 0.35, 0.94));
    return img;
}

void drawBottle(QPainter& p, const QColor& c) {
    QPainterPath body;
    body.addRoundedRect(QRectF(33, 38, 34, 52), 8, 8);
    QPainterPath neck;
    neck.addRoundedRect(QRectF(42, 16, 16, 26), 4, 4);
    // Neck (down to 42) and body (from 38) overlap; uniting them gives one outline, where two
    // subpaths in one path would leave the overlap unfilled under the odd-even rule.
    p.fillPath(neck.united(body), c);
    p.fillRect(QRectF(44, 10, 12, 8), c.darker(140));
    p.fillRect(QRectF(33, 54, 34, 18), QColor(255, 255, 255, 220));
}

void drawJar(QPainter& p, const QColor& c) {
    QPainterPath body;
    body.addRoundedRect(QRectF(24, 30, 52, 60), 12, 12);
    p.fillPath(body, c);
    p.fillRect(QRectF(28, 16, 44, 14), c.darker(150));
    p.setBrush(QColor(255, 255, 255, 220));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(36, 48, 28, 24));
}

// The three faces share their edges exactly, for example x = 62 from 38 to 88 between front and
// side, so moving a corner means changing it in each polygon that uses it.
void drawBox(QPainter& p, const QColor& c) {
    const QPolygonF front({QPointF(20, 38), QPointF(62, 38), QPointF(62, 88), QPointF(20, 88)});
    const QPolygonF side({QPointF(62, 38), QPointF(80, 26), QPointF(80, 76), QPointF(62, 88)});
    const QPolygonF top({QPointF(20, 38), QPointF(38, 26), QPointF(80, 26), QPointF(62, 38)});
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(front);
    p.setBrush(c.darker(130));
    p.drawPolygon(side);
    p.setBrush(c.lighter(130));
    p.drawPolygon(top);
    p.fillRect(QRectF(26, 52, 30, 12), QColor(255, 255, 255, 220));
}

void drawBag(QPainter& p, const QColor& c) {
    QPainterPath bag;
    bag.moveTo(26, 36);
    bag.lineTo(74, 36);
    bag.lineTo(80, 90);
    bag.lineTo(20, 90);
    bag.closeSubpath();
    p.fillPath(bag, c);
    QPen handle(c.darker(140), 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(handle);
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counted from three o'clock: this is the upper half of
    // the ellipse, whose ends lie at y = 36, the bag's top edge.
    p.drawArc(QRectF(36, 18, 28, 36), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QRectF(40, 54, 20, 20));
}

}  // namespace

// The variant picks colour and shape independently: 6 gives colour 6 % 4 = 2 and shape 6 / 4 % 4 =
// 1, a jar. From 16 on the pictures repeat.
std::string FakePictures::product(int variant, int size) {
    const QColor colour = QColor::fromRgb(kColours[static_cast<size_t>(variant % 4)]);
    QImage img = canvas(size, colour);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // From here one drawing unit is size / 100 pixels, 1.28 at size 128.
    p.scale(size / 100.0, size / 100.0);
    switch (variant / 4 % 4) {
        case 0:
            drawBottle(p, colour);
            break;
        case 1:
            drawJar(p, colour);
            break;
        case 2:
            drawBox(p, colour);
            break;
        default:
            drawBag(p, colour);
            break;
    }
    // Painting has to finish before the image under the painter is encoded.
    p.end();
    return encode(img);
}

std::string FakePictures::logo(int size) {
    const QColor teal = QColor::fromRgb(0x0F766E);
    // An alpha channel is needed here, unlike for products, so that the corners outside the
    // rounded square stay transparent.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    p.setPen(Qt::NoPen);
    p.setBrush(teal);
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 22, 22);
    // A shopping basket: its handle, its body and two slats.
    QPen white(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    // From 20 degrees over 140 degrees, so the handle stops short of a half circle on both sides.
    p.drawArc(QRectF(30, 20, 40, 40), 20 * 16, 140 * 16);
    QPainterPath basket;
    basket.moveTo(18, 44);
    basket.lineTo(82, 44);
    basket.lineTo(74, 80);
    basket.lineTo(26, 80);
    basket.closeSubpath();
    p.drawPath(basket);
    p.drawLine(QPointF(42, 54), QPointF(43, 70));
    p.drawLine(QPointF(58, 54), QPointF(57, 70));
    p.end();
    return encode(img);
}

}  // namespace corvel::fake
