#pragma once

#include <QByteArray>
#include <QString>

typedef struct _http_s http_t;

namespace corvel {

// One connection of our own to a CUPS server, so that every call names its server and nothing depends on the
// per-thread defaults of libcups. Not copyable; closed with the object.
class CupsConnection {
public:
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
