/*
 * Turns the port and monitor into command-line arguments and back, and reads the token separately
 * from standard input. parse looks for the switch first and then finds each value by its prefix,
 * so the order of the arguments does not matter to it. It leaves the token empty, so a caller has
 * to fetch that with readToken.
 */
#include "customer_display/display_launch_args.h"

#include <unistd.h>

#include <QByteArray>
#include <cerrno>

namespace corvel {

namespace {

// The first argument with the prefix wins; an absent one and one with nothing after the prefix
// both come back empty.
QString valueOf(const QStringList& arguments, const QString& prefix) {
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix)) {
            return argument.mid(prefix.size());
        }
    }
    return {};
}

// Plain decimal digits only, as the writer writes them.
std::optional<int> portOf(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    int port = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        // Checking the bound after each digit keeps a long run of digits from overflowing the int:
        // 70000 is refused at its fifth digit.
        port = port * 10 + (c.unicode() - u'0');
        if (port > 65535) {
            return std::nullopt;
        }
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

QStringList DisplayLaunchArgs::toArgs() const {
    return {QString::fromLatin1(displaySwitch), QStringLiteral("--port=") + QString::number(port),
            QStringLiteral("--monitor=") + monitor};
}

QString DisplayLaunchArgs::readToken() {
    QByteArray line;
    char c = 0;
    // One byte per read stops exactly at the line feed and leaves later input unread. A read
    // interrupted by a signal is retried; end of input or another error ends the token with what
    // has arrived.
    while (line.size() < 256) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || c == '\n') {
            break;
        }
        line.append(c);
    }
    return QString::fromLatin1(line.trimmed());
}

std::optional<DisplayLaunchArgs> DisplayLaunchArgs::parse(const QStringList& arguments) {
    if (!arguments.contains(QString::fromLatin1(displaySwitch))) {
        return std::nullopt;
    }
    const std::optional<int> port = portOf(valueOf(arguments, QStringLiteral("--port=")));
    DisplayLaunchArgs args;
    if (!port) {
        return std::nullopt;
    }
    args.port = *port;
    args.monitor = valueOf(arguments, QStringLiteral("--monitor="));
    return args;
}

}  // namespace corvel
