/*
 * Keeps deleted-line reports as JSON text, one stored value per configuration, and sends them in
 * batches. add() and flush() change that value through edit functions that parse the text current
 * at that moment, while load() only takes a snapshot. flush() repeats load, send and remove until
 * the queue is empty, a batch falls short or nothing is acknowledged.
 */
#include "data/deleted_lines_queue.h"

#include <qcoro/qcorofuture.h>

#include <set>

#include "core/json_text.h"
#include "data/deleted_lines_sender.h"
#include "data/store/sqlite_store.h"

namespace corvel {

namespace {

// An entry without a text "client_uuid" cannot be matched with an answer, so removing() keeps it.
std::optional<std::string> uuidOf(const Json& entry) {
    const auto found = entry.find("client_uuid");
    if (found == entry.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Clears the flag on every way out of the scope, a co_return or an exception from the sender
// included. It holds a reference, so the queue must outlive the running flush.
class BusyFlag {
public:
    explicit BusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& m_flag;
};

}  // namespace

QString DeletedLinesQueue::key(int64_t configId) {
    return QStringLiteral("deleted_lines.") + QString::number(configId);
}

std::vector<Json> DeletedLinesQueue::parse(const std::optional<std::string>& text) {
    std::vector<Json> entries;
    if (!text || text->empty()) {
        return entries;
    }
    std::optional<Json> list = JsonText::parse(*text);
    // Text that does not parse to a list counts as an empty queue, so the next edit writes a fresh
    // list over it.
    if (!list || !list->is_array()) {
        return entries;
    }
    entries.reserve(list->size());
    for (auto& element : *list) {
        if (element.is_object()) {
            entries.push_back(std::move(element));
        }
    }
    return entries;
}

std::string DeletedLinesQueue::encode(std::vector<Json> entries) {
    Json list = Json::array();
    // With 5003 entries the copy starts at index 3, which drops the three oldest.
    const size_t first = entries.size() > kMaxEntries ? entries.size() - kMaxEntries : 0;
    for (size_t i = first; i < entries.size(); ++i) {
        list.push_back(std::move(entries[i]));
    }
    return list.dump();
}

SqliteStore::ValueEdit DeletedLinesQueue::appending(std::vector<Json> entries) {
    return [entries = std::move(entries)](const std::optional<std::string>& current) {
        auto queue = parse(current);
        // The captured entries are copied, not moved, so the edit does not use them up.
        queue.insert(queue.end(), entries.begin(), entries.end());
        return std::optional<std::string>(encode(std::move(queue)));
    };
}

SqliteStore::ValueEdit DeletedLinesQueue::removing(std::set<std::string> uuids) {
    return [uuids = std::move(uuids)](const std::optional<std::string>& current) {
        auto queue = parse(current);
        std::erase_if(queue, [&](const Json& entry) {
            const auto uuid = uuidOf(entry);
            return uuid && uuids.contains(*uuid);
        });
        return std::optional<std::string>(encode(std::move(queue)));
    };
}

QCoro::Task<void> DeletedLinesQueue::add(int64_t configId, std::vector<Json> entries) {
    if (entries.empty()) {
        co_return;
    }
    // The future is made before the co_await: GCC 12 mishandles temporaries inside a co_await expression.
    QFuture<void> done = m_store.modifyValue(key(configId), appending(std::move(entries)));
    co_await done;
}

QCoro::Task<std::vector<Json>> DeletedLinesQueue::load(int64_t configId) {
    QFuture<std::optional<QString>> read = m_store.getValue(key(configId));
    const auto text = co_await read;
    co_return parse(text ? std::optional<std::string>(text->toStdString()) : std::nullopt);
}

QCoro::Task<int> DeletedLinesQueue::flush(int64_t configId, std::shared_ptr<DeletedLinesSender> sender) {
    // No co_await stands between this test and setting the flag, so two flushes on one thread
    // cannot both pass. The flag belongs to the queue object, so a flush of another configuration
    // is turned away too.
    if (m_busy) {
        co_return 0;
    }
    BusyFlag busy(m_busy);
    int count = 0;
    for (;;) {
        auto loading = load(configId);
        const auto queue = co_await std::move(loading);
        if (queue.empty()) {
            break;
        }
        const size_t size = std::min(queue.size(), kBatchSize);
        Json batch = Json::array();
        std::set<std::string> sent;
        for (size_t i = 0; i < size; ++i) {
            batch.push_back(queue[i]);
            if (auto uuid = uuidOf(queue[i])) {
                sent.insert(std::move(*uuid));
            }
        }
        auto sending = sender->logDeletedLines(configId, std::move(batch));
        const QStringList answer = co_await std::move(sending);
        // A set, so that a uuid answered twice counts once.
        std::set<std::string> recorded;
        for (const auto& uuid : answer) {
            recorded.insert(uuid.toStdString());
        }
        int acknowledged = 0;
        for (const auto& uuid : recorded) {
            acknowledged += sent.contains(uuid) ? 1 : 0;
        }
        // Without this stop the same batch would be loaded and sent again without end.
        if (acknowledged == 0) {
            break;
        }
        // Entries queued while the batch was out are still in the stored list: only the recorded ones leave it.
        QFuture<void> removed = m_store.modifyValue(key(configId), removing(std::move(recorded)));
        co_await removed;
        count += acknowledged;
        // A short batch reached the end of the loaded queue: 450 entries, all acknowledged, go out
        // as 200, 200 and 50.
        if (size < kBatchSize) {
            break;
        }
    }
    co_return count;
}

}  // namespace corvel
