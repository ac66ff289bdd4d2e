#pragma once

#include <QString>
#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "core/json.h"

namespace corvel::fake {

// Everything the server changes while it runs (sessions, orders, cash moves, terminal payments, created records),
// held as one JSON document. Each save appends what changed since the one before to the state file as one line,
// before any answer that depends on it leaves the server, so a process killed at any moment comes back with every
// change it ever confirmed, and a save costs what changed rather than everything the server holds (a peer holding
// thousands of orders used to spend most of each order rewriting them). The file is its state on the first line
// and one line of changes per save after it; it is rewritten whole (compacted) when the server starts and after
// many saves.
//
// The sections are the document's members. A member that is a list is taken to change by growing, plus the
// elements named by touched(); any other member is compared whole (a map member by member) at each save.
class FakeStateStore {
public:
    explicit FakeStateStore(QString path);
    ~FakeStateStore();
    FakeStateStore(const FakeStateStore&) = delete;
    FakeStateStore& operator=(const FakeStateStore&) = delete;

    // Reads the file when it exists, replaying its changes; a missing file starts an empty state. A last line cut
    // short by a kill is dropped (its answer never left). An unreadable file is set aside (".unreadable") rather
    // than silently overwritten.
    void load();
    // Appends the changes since the last save to the file.
    void save();
    // The element, inside one of the state's lists, may be changed in place before the next save. Elements are
    // never removed from those lists, so its position stays its name.
    void touched(const Json& element);

    Json& state() { return m_state; }
    const Json& state() const { return m_state; }
    bool isFresh() const { return m_fresh; }
    // The next value of a named counter (starting at `first`), kept in the state.
    int64_t nextId(const char* counter, int64_t first = 1);

    // The state a file holds, for tests that read what a stopped server kept; an empty map when it cannot be read.
    static Json read(const QString& path);

private:
    // Saves between two compactions: enough that a rewrite is rare, few enough that a start replays quickly.
    static constexpr int kSavesPerCompaction = 20000;

    Json changes();
    void compact();
    void append(const std::string& line);
    void closeLog();

    QString m_path;
    Json m_state = Json::object();
    Json m_saved = Json::object();  // the state as the file holds it
    std::map<std::string, std::set<size_t>> m_touched;
    bool m_fresh = true;
    int m_log = -1;
    int m_saves = 0;
};

}  // namespace corvel::fake
