#pragma once

#include <QString>
#include <optional>

#include "core/json.h"

namespace corvel {

// Readers of the display messages' members. The lenient ones fall back when the value has another kind; the
// strict ones also take a missing or null value as the default but raise JsonTypeError on any other kind.
class DisplayJson {
public:
    static QString text(const Json& map, const char* key, const QString& fallback);
    static bool flag(const Json& map, const char* key, bool fallback);
    // Only an integer literal that fits the range counts.
    static std::optional<long long> integer(const Json& map, const char* key, long long min, long long max);

    static double strictNumber(const Json& map, const char* key);
    static QString strictText(const Json& map, const char* key);
};

}  // namespace corvel
