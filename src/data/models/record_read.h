#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace corvel {

// Reading rules shared by several server records, on top of JsonRead.
class RecordRead {
public:
    // An integer member that may be left out: the fallback when absent or null, otherwise it must be an integer
    // (JsonTypeError naming the member).
    static int64_t intOr(const Json& map, std::string_view key, int64_t fallback);

    // A map member that may be left out: nullptr when absent or null, otherwise it must be a map.
    static const Json* optionalMap(const Json& map, std::string_view key);

    // "display_name" when it is non-empty text, else "name" when it is text, else empty.
    static QString displayName(const Json& map);

    // The first member when it is non-empty text, else the second when it is text, else empty.
    static QString firstNonEmptyText(const Json& map, std::string_view first, std::string_view second);

    // street, street2, "zip city", country name, without the entries that are blank.
    static QStringList addressLines(const Json& map);

    // A non-empty base64 text decoded; none when the value is not text, empty or not valid base64.
    static std::optional<QByteArray> base64Bytes(const Json& value);
};

}  // namespace corvel
