/*
 * Checks how a stored queue of deleted lines, one per config id, is filled, sent and emptied.
 * Entries go in with add(), flush() hands them to a sender in batches and drops what the sender
 * acknowledges, and load() shows what is left. The sender here is scripted: it records each batch,
 * then accepts it, accepts nothing, throws, or waits on a gate. A test that holds a send open
 * starts the gate first, waits until the batch is recorded, and finishes the gate before it awaits
 * the flush.
 */
#include <QDeadlineTimer>
#include <QPromise>
#include <QThread>
#include <stdexcept>
#include <utility>

#include "core/uuid.h"
#include "data/deleted_lines_queue.h"
#include "data/deleted_lines_sender.h"
#include "store_fixture.h"

using namespace corvel;
using corvel::test::await;
using corvel::test::runChecked;

namespace {

// Records each batch and answers with the uuids it is told to accept; can hold a send open until released.
class FakeSender : public DeletedLinesSender {
public:
    enum class Answer { all, none, fail };

    QCoro::Task<QStringList> logDeletedLines(int64_t configId, Json entries) override {
        // The batch is recorded before the gate and before a failure, so a test can tell that a
        // send has begun while it is still unanswered.
        batches.push_back(entries);
        if (gate) {
            QFuture<void> released = gate->future();
            co_await released;
        }
        if (answer == Answer::fail) {
            throw std::runtime_error("send failed");
        }
        QStringList accepted;
        if (answer == Answer::all) {
            for (const auto& entry : entries) {
                accepted.append(QString::fromStdString(entry["client_uuid"].get<std::string>()));
            }
        }
        // For Answer::none this list is empty: the send itself succeeded but no entry was
        // acknowledged.
        co_return accepted;
    }

    Answer answer = Answer::all;
    std::vector<Json> batches;
    std::shared_ptr<QPromise<void>> gate;
};

std::vector<Json> entries(int count, const std::string& tag = "line") {
    std::vector<Json> out;
    for (int i = 0; i < count; ++i) {
        // Each entry gets a fresh uuid, while the tag and index make a readable name such as
        // "during1" that shows order and origin after loading.
        out.push_back(Json{{"client_uuid", newUuid().toStdString()},
                           {"deletion_type", "line_deleted"},
                           {"product_name", tag + std::to_string(i)}});
    }
    return out;
}

std::vector<std::string> names(const std::vector<Json>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) {
        out.push_back(e["product_name"].get<std::string>());
    }
    return out;
}

// Runs the event loop until the condition holds; processEvents returns at once when nothing is queued, so the
// wait is bounded by time, not by a number of rounds (the database worker may be slow on a loaded machine).
void spinUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    ASSERT_TRUE(done());
}

class DeletedLinesQueueTest : public corvel::test::StoreTest {
protected:
    DeletedLinesQueue& queue() {
        // One queue object serves the whole test, so a second flush or isFlushing() sees the state
        // left by the first call.
        if (!m_queue) {
            m_queue = std::make_unique<DeletedLinesQueue>(store());
        }
        return *m_queue;
    }
    std::unique_ptr<DeletedLinesQueue> m_queue;
    std::shared_ptr<FakeSender> sender = std::make_shared<FakeSender>();
};

TEST_F(DeletedLinesQueueTest, FlushSendsFullBatchesUntilTheQueueIsEmpty) {
    struct Case {
        int queued;
        std::vector<size_t> batches;
    };
    // 450 entries split into 200, 200 and 50. Exactly 200 must not cause an empty second send, and
    // an empty queue must not call the sender.
    for (const Case& c : {Case{450, {200, 200, 50}}, Case{200, {200}}, Case{0, {}}}) {
        SCOPED_TRACE(c.queued);
        // The sender outlives each case, so its record is cleared; the stored queue is already
        // empty, as the end of the previous case checked.
        sender->batches.clear();
        runChecked(queue().add(1, entries(c.queued)));
        EXPECT_EQ(runChecked(queue().flush(1, sender)), c.queued);
        std::vector<size_t> sizes;
        for (const auto& b : sender->batches) {
            sizes.push_back(b.size());
        }
        EXPECT_EQ(sizes, c.batches);
        EXPECT_TRUE(runChecked(queue().load(1)).empty());
    }
}

TEST_F(DeletedLinesQueueTest, BatchesGoOutOldestFirstWithEntriesUnchanged) {
    const auto queued = entries(250);
    runChecked(queue().add(3, queued));
    runChecked(queue().flush(3, sender));
    ASSERT_EQ(sender->batches.size(), 2u);
    EXPECT_EQ(sender->batches[0][0].dump(), queued[0].dump());
    // With batches of 200, the second batch starts at entry 200 and its index 49 is entry 249, the
    // last of the 250.
    EXPECT_EQ(sender->batches[1][0].dump(), queued[200].dump());
    EXPECT_EQ(sender->batches[1][49].dump(), queued[249].dump());
}

TEST_F(DeletedLinesQueueTest, UnacknowledgedOrFailedBatchesStayQueued) {
    runChecked(queue().add(1, entries(5)));
    sender->answer = FakeSender::Answer::none;
    EXPECT_EQ(runChecked(queue().flush(1, sender)), 0);
    // One batch only: a flush that gets nothing acknowledged has to stop, or it would send the
    // same five entries forever.
    EXPECT_EQ(sender->batches.size(), 1u);
    EXPECT_EQ(runChecked(queue().load(1)).size(), 5u);

    sender->answer = FakeSender::Answer::fail;
    EXPECT_THROW(runChecked(queue().flush(1, sender)), std::runtime_error);
    // The flushing mark has to be cleared on an exception too, or the last flush of this test
    // would return 0 without sending.
    EXPECT_FALSE(queue().isFlushing());
    EXPECT_EQ(runChecked(queue().load(1)).size(), 5u);

    sender->answer = FakeSender::Answer::all;
    EXPECT_EQ(runChecked(queue().flush(1, sender)), 5);
}

TEST_F(DeletedLinesQueueTest, AddsDuringASendSurviveAndASecondFlushReturnsAtOnce) {
    runChecked(queue().add(1, entries(3, "before")));
    sender->gate = std::make_shared<QPromise<void>>();
    sender->gate->start();
    auto flushing = queue().flush(1, sender);
    // Waits until the first flush is held inside the sender, so that the calls below really
    // overlap with it.
    spinUntil([&] { return sender->batches.size() == 1; });

    EXPECT_EQ(runChecked(queue().flush(1, sender)), 0);
    EXPECT_EQ(sender->batches.size(), 1u);
    // These two are stored while the first three are in flight. A flush that wrote back the list
    // it had read earlier would lose them.
    runChecked(queue().add(1, entries(2, "during")));

    sender->gate->finish();
    EXPECT_EQ(runChecked(std::move(flushing)), 3);
    EXPECT_EQ(names(runChecked(queue().load(1))), (std::vector<std::string>{"during0", "during1"}));
}

// The caller's frame may be gone before the send it started answers (a controller awaits the flush with its own
// copy of the connection): the flush itself keeps the sender alive, and lets go of it when it ends.
TEST_F(DeletedLinesQueueTest, ASenderTheCallerLetsGoOfMidSendStillFinishesTheFlush) {
    runChecked(queue().add(1, entries(3)));
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    sender->gate = gate;
    const std::weak_ptr<FakeSender> watched = sender;
    // The exchange leaves the fixture's pointer null and watched is weak, so the flush holds the
    // only owning reference. The gate is also kept in a local because the sender can no longer be
    // reached through the fixture.
    auto flushing = queue().flush(1, std::exchange(sender, nullptr));
    spinUntil([&] { return watched.lock()->batches.size() == 1; });

    gate->finish();
    EXPECT_EQ(runChecked(std::move(flushing)), 3);
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(runChecked(queue().load(1)).empty());
}

TEST_F(DeletedLinesQueueTest, OverlappingAddsKeepBoth) {
    // Both start before either finishes: each is one read-change-write step on the database worker.
    auto first = queue().add(1, entries(2, "a"));
    auto second = queue().add(1, entries(2, "b"));
    runChecked(std::move(first));
    runChecked(std::move(second));
    EXPECT_EQ(names(runChecked(queue().load(1))), (std::vector<std::string>{"a0", "a1", "b0", "b1"}));
}

TEST_F(DeletedLinesQueueTest, KeepsTheLastFiveThousand) {
    runChecked(queue().add(1, entries(4995, "old")));
    runChecked(queue().add(1, entries(10, "new")));
    const auto stored = runChecked(queue().load(1));
    ASSERT_EQ(stored.size(), 5000u);
    // 4995 + 10 is 5005, so the five oldest, old0 to old4, are dropped.
    EXPECT_EQ(stored.front()["product_name"], "old5");
    EXPECT_EQ(stored.back()["product_name"], "new9");
}

TEST_F(DeletedLinesQueueTest, UnreadableStoredQueueReadsAsEmptyAndIsReplaced) {
    const QString key = DeletedLinesQueue::key(4);
    EXPECT_EQ(key, "deleted_lines.4");
    // Text that does not parse and valid JSON that is not an array are both read as an empty queue
    // instead of throwing.
    for (const char* stored : {"", "{not json", "{\"a\": 1}"}) {
        await(store().setValue(key, stored));
        EXPECT_TRUE(runChecked(queue().load(4)).empty()) << stored;
    }
    // Within a readable array only the object is kept; the number, the string and the null are
    // skipped.
    await(store().setValue(key, R"([{"client_uuid": "x", "product_name": "kept"}, 3, "text", null])"));
    EXPECT_EQ(names(runChecked(queue().load(4))), (std::vector<std::string>{"kept"}));

    await(store().setValue(key, "{not json"));
    runChecked(queue().add(4, entries(1)));
    EXPECT_EQ(runChecked(queue().load(4)).size(), 1u);
    // Adding nothing leaves the stored entry in place.
    runChecked(queue().add(4, {}));
    EXPECT_EQ(runChecked(queue().load(4)).size(), 1u);
    EXPECT_TRUE(runChecked(queue().load(5)).empty());
}

}  // namespace
