#pragma once

#include <QByteArray>

namespace corvel {

// A rendered page: width x height pixels of 4 bytes (red, green, blue, alpha), top row first.
struct PageRaster {
    int height = 0;
    QByteArray rgba;
    int width = 0;
};

}  // namespace corvel
