#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/store/sqlite_store.h"

namespace corvel {

class DeletedLinesSender;

// The persistent queue of deleted-line reports of each point-of-sale configuration, kept as one JSON list in the
// key/value table until the server acknowledges each entry by its "client_uuid". Every change of a stored queue
// runs as one read-change-write step on the database worker, so overlapping adds, and adds during a flush, never
// lose an entry. Lives on the interface thread.
class DeletedLinesQueue {
public:
    static constexpr size_t kBatchSize = 200;
    static constexpr size_t kMaxEntries = 5000;

    explicit DeletedLinesQueue(SqliteStore& store) : m_store(store) {}

    // Appends the entries after those already queued; beyond kMaxEntries the oldest are dropped.
    QCoro::Task<void> add(int64_t configId, std::vector<Json> entries);
    // The stored queue; empty when nothing readable is stored. Elements that are not JSON objects are skipped.
    QCoro::Task<std::vector<Json>> load(int64_t configId);
    // Sends the queue in batches of kBatchSize and returns how many entries the server acknowledged. Returns 0 at
    // once while another flush runs. Errors reach the caller; unacknowledged entries stay queued. The flush keeps
    // the sender alive for as long as it runs.
    QCoro::Task<int> flush(int64_t configId, std::shared_ptr<DeletedLinesSender> sender);

    bool isFlushing() const { return m_busy; }
    static QString key(int64_t configId);

private:
    static std::vector<Json> parse(const std::optional<std::string>& text);
    // The list as stored: its last kMaxEntries elements.
    static std::string encode(std::vector<Json> entries);
    // The edits of the stored list, run on the database worker.
    static SqliteStore::ValueEdit appending(std::vector<Json> entries);
    static SqliteStore::ValueEdit removing(std::set<std::string> uuids);

    SqliteStore& m_store;
    bool m_busy = false;
};

}  // namespace corvel
