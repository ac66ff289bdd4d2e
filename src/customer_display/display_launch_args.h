#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace corvel {

// How the point of sale starts its customer display: the loopback port, the one-time token, the monitor.
struct DisplayLaunchArgs {
    static constexpr const char* displaySwitch = "--customer-display";

    int port = 0;
    QString token;
    QString monitor;  // may be empty

    // "--customer-display", "--port=", "--token=", "--monitor=", in this order.
    QStringList toArgs() const;
    // The program's arguments (without the program path); none without the switch, with a port outside
    // 1-65535 or with an empty token.
    static std::optional<DisplayLaunchArgs> parse(const QStringList& arguments);

    bool operator==(const DisplayLaunchArgs&) const = default;
};

}  // namespace corvel
