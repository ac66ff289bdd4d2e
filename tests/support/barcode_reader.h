#pragma once

#include <QImage>
#include <QStringList>
#include <vector>

namespace corvel::test {

// Reads codes back from images with zbar's command-line reader, the way a shop's scanner reads the paper.
class BarcodeReader {
public:
    // Every symbol decoded in each image, as "TYPE:data", sorted; one list per image, in the order given.
    // A failure to run the reader fails the calling test.
    static std::vector<QStringList> read(const std::vector<QImage>& images);
    static QStringList read(const QImage& image);

    // What a print head makes of a grey page: a pixel darker than mid-grey is a dot, any other is bare paper.
    static QImage dots(const QImage& page);
};

}  // namespace corvel::test
