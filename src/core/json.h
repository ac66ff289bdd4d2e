#pragma once

#include <nlohmann/json.hpp>

namespace corvel {

// Keeps member order and tells 3 from 3.0, which the server's maps and our stored forms rely on.
using Json = nlohmann::ordered_json;

}  // namespace corvel
