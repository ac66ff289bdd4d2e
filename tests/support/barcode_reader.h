#pragma once

#include <QImage>
#include <QStringList>
#include <vector>

namespace corvel::test {

// Reads codes back from images with zbar's decoder, the way a shop's scanner reads the paper.
class BarcodeReader {
public:
    // Every symbol decoded in each image, as "TYPE:data", sorted; one list per image, in the order given.
    // density: zbar scans every density-th line and column (1: all of them).
    static std::vector<QStringList> read(const std::vector<QImage>& images, int density = 1);
    static QStringList read(const QImage& image);

    // What a print head makes of a grey page: a pixel darker than mid-grey is a dot, any other is bare paper.
    static QImage dots(const QImage& page);
    // The dots as a scanner sees the paper once ink spreads and its optics soften them: looked at four pixels a
    // dot, each pixel the mean of the square reaching one dot around it (a blur of one dot), in grey.
    static QImage blurred(const QImage& dots);
    // The pixels a dot of a blurred image: read it with this density, once a dot.
    static constexpr int blurScale = 4;
};

}  // namespace corvel::test
