#pragma once

#include <stdexcept>
#include <string>

namespace corvel {

// No reward is granted on a sale that takes goods back: its points are only those earned and those taken back.
inline constexpr const char* kRewardOnReturn = "REWARD_ON_RETURN";

// A requested reward that cannot be granted. The code is one of "REWARD_UNAVAILABLE", "NOT_ENOUGH_POINTS",
// "REWARD_PRODUCT_MISSING", "REWARD_NOT_APPLICABLE" and kRewardOnReturn; the screens translate it as
// "loyalty.err." + code.
class LoyaltyException : public std::runtime_error {
public:
    explicit LoyaltyException(std::string code)
        : std::runtime_error("LoyaltyException(" + code + ")"), m_code(std::move(code)) {}

    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

}  // namespace corvel
