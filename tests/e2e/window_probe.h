#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace corvel::test {

// The client of a program's automation probe: one request line, one JSON answer line, over its local socket.
class WindowProbe {
public:
    explicit WindowProbe(QString socketPath) : m_path(std::move(socketPath)) {}

    // The answer, or null when the program is not listening (yet, or any more).
    nlohmann::json ask(const QByteArray& request) const;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

}  // namespace corvel::test
