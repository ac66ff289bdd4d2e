#pragma once

#include <QByteArray>
#include <QString>

typedef struct _http_s http_t;

namespace corvel {

// One connection of our own to a CUPS server, so that every call names its server and nothing depends on the
// per-thread defaults of libcups. Every call on it has a time limit: connecting, and each wait for the server to
// take or send data. Not copyable; closed with the object.
class CupsConnection {
public:
    // How long the server may stay silent before a call on the connection fails.
    static constexpr double kAnswerLimitSeconds = 5.0;

    // server: a host name or the path of a local socket; empty means the system's server (CUPS_SERVER, the
    // client configuration, else the local scheduler).
    explicit CupsConnection(const QString& server);
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    // Null when no server answered.
    http_t* http() const { return m_http; }

private:
    http_t* m_http = nullptr;
};

}  // namespace corvel
