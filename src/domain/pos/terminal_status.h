#pragma once

#include "core/json.h"

namespace corvel {

// The companion module answers a status asked under a reference it holds no payment for with no end and the status
// "unknown"; its cancel answers the same way. A payment the terminal never received can never be approved, so for a
// reference whose start is over (answered, refused or cut) this answer settles it as not taken. Any other answer
// without an end leaves the payment open.
inline bool terminalNeverReceived(const Json& answer) {
    if (!answer.is_object()) {
        return false;
    }
    const auto flag = [&answer](const char* key) {
        const auto it = answer.find(key);
        return it != answer.end() && it->is_boolean() && it->get<bool>();
    };
    const auto status = answer.find("status");
    return !flag("done") && !flag("approved") && !flag("cancelled") && status != answer.end() && status->is_string() &&
           status->get<std::string>() == "unknown";
}

}  // namespace corvel
