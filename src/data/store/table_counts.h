#pragma once

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvel {

// Row counts by table name, in a fixed order.
using TableCounts = std::vector<std::pair<QString, int64_t>>;

}  // namespace corvel
