#pragma once

#include <QFile>
#include <QString>
#include <vector>

#include "core/json.h"

namespace corvel::fake {

// Every JSON-RPC call the server received, in arrival order: kept in memory for the control request "log" and
// appended to a file (one JSON object a line) before the call is handled, so the file also shows calls that
// killed the process. Secrets are never written: the password of execute_kw and authenticate is left out.
class FakeRequestLog {
public:
    explicit FakeRequestLog(const QString& path);

    void append(Json entry);
    Json entries(size_t since) const;
    size_t size() const { return m_entries.size(); }
    void clear();

private:
    QFile m_file;
    std::vector<Json> m_entries;
    size_t m_cleared = 0;
};

}  // namespace corvel::fake
