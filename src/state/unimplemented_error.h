#pragma once

#include <stdexcept>

namespace corvel {

// A part of the application context that the start-up was supposed to provide and did not.
class UnimplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace corvel
