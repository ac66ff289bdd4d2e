#pragma once

#include <stdexcept>
#include <string>

namespace corvel {

// A server or stored map whose strict member is missing or of the wrong kind.
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace corvel
