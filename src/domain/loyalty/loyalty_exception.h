#pragma once

#include <stdexcept>
#include <string>

namespace corvel {

// A requested reward that cannot be granted. The code is one of "REWARD_UNAVAILABLE", "NOT_ENOUGH_POINTS",
// "REWARD_PRODUCT_MISSING" and "REWARD_NOT_APPLICABLE"; the screens translate it as "loyalty.err." + code.
class LoyaltyException : public std::runtime_error {
public:
    explicit LoyaltyException(std::string code)
        : std::runtime_error("LoyaltyException(" + code + ")"), m_code(std::move(code)) {}

    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

}  // namespace corvel
