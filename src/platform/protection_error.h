#pragma once

#include <stdexcept>

namespace corvel {

// Protected data that does not open with this user's key: made by another user or machine, or damaged.
class ProtectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace corvel
