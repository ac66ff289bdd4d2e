#pragma once

#include <stdexcept>
#include <string>

namespace corvel {

// Input that does not follow an expected text or binary format.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace corvel
