#pragma once

#include <QString>

#include "core/json.h"

namespace corvel::fake {

// Everything the server changes while it runs (sessions, orders, cash moves, terminal payments, created records),
// held as one JSON document and written to one file before any answer that depends on it leaves the server, so a
// process killed at any moment comes back with every change it ever confirmed.
class FakeStateStore {
public:
    explicit FakeStateStore(QString path);

    // Reads the file when it exists; a missing file starts an empty state. An unreadable file is set aside
    // (".unreadable") rather than silently overwritten.
    void load();
    // Writes the whole state to a temporary file, syncs it and renames it over the previous one.
    void save();

    Json& state() { return m_state; }
    const Json& state() const { return m_state; }
    bool isFresh() const { return m_fresh; }
    // The next value of a named counter (starting at `first`), kept in the state.
    int64_t nextId(const char* counter, int64_t first = 1);

private:
    QString m_path;
    Json m_state = Json::object();
    bool m_fresh = true;
};

}  // namespace corvel::fake
