#pragma once

#include <stdexcept>
#include <string>

namespace corvel {

// A failure of the local database (open, statement, transaction, file check).
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace corvel
