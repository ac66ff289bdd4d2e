#pragma once

#include <QString>

#include "platform/printing/raw_spooler.h"

namespace corvel {

// The spooler calls over CUPS: a job of format "application/vnd.cups-raw" on a connection of its own.
class CupsRawSpooler {
public:
    // server as for CupsConnection; empty means the system's server.
    static RawSpooler table(const QString& server = {});
};

}  // namespace corvel
