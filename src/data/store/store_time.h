#pragma once

#include <QDateTime>
#include <optional>
#include <string>
#include <string_view>

namespace corvel {

// The one form of every time stamp the local database stores: UTC, YYYY-MM-DDTHH:MM:SS.mmmZ, always three decimals,
// so that the journal can compare stamps as text.
class StoreTime {
public:
    static std::string format(const QDateTime& time);
    // Reads the stored form back; also accepts other ISO-8601 forms with a zone (older rows with six decimals).
    static std::optional<QDateTime> parse(std::string_view text);
};

}  // namespace corvel
