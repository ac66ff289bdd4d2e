#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace corvel {

// How the point of sale starts its customer display: the loopback port and the monitor on the command line, and
// the one-time token on the display's standard input (a command line is readable by every local account).
struct DisplayLaunchArgs {
    static constexpr const char* displaySwitch = "--customer-display";

    int port = 0;
    QString token;    // never on the command line
    QString monitor;  // may be empty

    // "--customer-display", "--port=", "--monitor=", in this order.
    QStringList toArgs() const;
    // The program's arguments (without the program path); none without the switch or with a port outside
    // 1-65535. The token is left empty.
    static std::optional<DisplayLaunchArgs> parse(const QStringList& arguments);
    // The token as the point of sale writes it: the first line of the standard input, at most a few hundred bytes;
    // empty when there is none.
    static QString readToken();

    bool operator==(const DisplayLaunchArgs&) const = default;
};

}  // namespace corvel
