#pragma once

#include <nlohmann/json.hpp>

#include "core/json_object_map.h"

namespace corvel {

// Keeps member order and tells 3 from 3.0, which the server's maps and our stored forms rely on; objects find their
// members through a hash index, so a large answer object reads in linear time.
using Json = nlohmann::basic_json<JsonObjectMap>;

}  // namespace corvel
