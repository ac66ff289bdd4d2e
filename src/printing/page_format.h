#pragma once

#include <cmath>
#include <limits>

namespace corvel {

// The page a document is printed on, in points, with no margins; a roll page has no fixed height.
struct PageFormat {
    double widthPoints = 0;
    double heightPoints = std::numeric_limits<double>::infinity();

    bool endless() const { return std::isinf(heightPoints); }
    bool operator==(const PageFormat&) const = default;
};

}  // namespace corvel
