/*
 * Checks how queued deletion records travel from the local database to a fake Odoo server. Each
 * test stores generated records in the queue, flushes them through the API client, then compares
 * the server's request log with what the queue still holds. Store, queue and client come from a
 * fixture that builds them anew for each test.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/uuid.h"
#include "data/deleted_lines_queue.h"
#include "data/deleted_lines_sender.h"
#include "data/rpc/corvel_api.h"
#include "data/store/sqlite_store.h"
#include "fake_odoo_fixture.h"
#include "rpc/rpc_test_support.h"

using namespace corvel;
using corvel::test::FakeOdoo;

namespace {

using test::runTask;

// Each entry gets a fresh uuid, so a test can tell exactly which ones remain; product ids count up
// from 10, so 450 entries end at 459.
std::vector<Json> entries(int count) {
    std::vector<Json> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(Json{{"client_uuid", newUuid().toStdString()},
                           {"deletion_type", "line_deleted"},
                           {"deletion_datetime", "2026-03-01 09:30:00"},
                           {"session_id", 1},
                           {"product_id", 10 + i},
                           {"qty", 1}});
    }
    return out;
}

// A task with a value, for runTask.
QCoro::Task<bool> addAll(DeletedLinesQueue& queue, std::vector<Json> lines) {
    auto adding = queue.add(1, std::move(lines));
    co_await std::move(adding);
    co_return true;
}

// Sizes come in request order, and a request answered with a fault counts too.
std::vector<size_t> batchSizes(FakeOdoo& odoo) {
    std::vector<size_t> sizes;
    for (const auto& call : odoo.requests("log_deleted_lines")) {
        sizes.push_back(call["args"][1].size());
    }
    return sizes;
}

class DeletedLinesServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_odoo.start();
        m_store = runTask(SqliteStore::open(m_dir.filePath("corvel_pos.db")));
        m_queue = std::make_unique<DeletedLinesQueue>(*m_store);
        m_api =
            runTask(CorvelApi::connect(test::clientFor(m_log), OdooCredentials(QUrl("https://localhost"), FakeOdoo::db,
                                                                               FakeOdoo::login, FakeOdoo::password)))
                .api;
    }

    // Members are destroyed in reverse order: the queue goes before the store it was built on, and
    // the store before its folder is removed.
    QTemporaryDir m_dir;
    FakeOdoo m_odoo;
    std::unique_ptr<SqliteStore> m_store;
    std::unique_ptr<DeletedLinesQueue> m_queue;
    test::RecordingLogger m_log;
    std::shared_ptr<CorvelApi> m_api;
};

TEST_F(DeletedLinesServerTest, FourHundredFiftyLinesLeaveInBatchesOf200And200And50) {
    runTask(addAll(*m_queue, entries(450)));
    EXPECT_EQ(runTask(m_queue->flush(1, m_api)), 450);
    EXPECT_EQ(batchSizes(m_odoo), (std::vector<size_t>{200, 200, 50}));
    EXPECT_TRUE(runTask(m_queue->load(1)).empty());
}

TEST_F(DeletedLinesServerTest, AFailedSecondBatchKeepsTheUnacknowledgedEntries) {
    // A bad gateway, and a connection closed with no answer: the batch went out once and is kept for later.
    for (const char* kind : {"status", "close"}) {
        SCOPED_TRACE(kind);
        // Without this, the second round would also count the first round's requests.
        m_odoo.clearLog();
        const auto queued = entries(450);
        runTask(addAll(*m_queue, queued));
        m_odoo.setFault({{"method", "log_deleted_lines"}, {"kind", kind}, {"status", 502}, {"nth", 2}});
        EXPECT_THROW(runTask(m_queue->flush(1, m_api)), AppException);
        // Two requests only: the failed batch is not resent, and the last 50 are not tried.
        EXPECT_EQ(batchSizes(m_odoo), (std::vector<size_t>{200, 200}));
        const auto left = runTask(m_queue->load(1));
        ASSERT_EQ(left.size(), 250u);
        // 450 - 200 acknowledged = 250 left, starting at index 200, so order is kept.
        EXPECT_EQ(left.front()["client_uuid"], queued[200]["client_uuid"]);

        m_odoo.clearFaults();
        // This flush also empties the queue, which the next round's counts depend on.
        EXPECT_EQ(runTask(m_queue->flush(1, m_api)), 250);
        EXPECT_TRUE(runTask(m_queue->load(1)).empty());
    }
}

}  // namespace
