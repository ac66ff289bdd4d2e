#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/uuid.h"
#include "data/deleted_lines_queue.h"
#include "data/deleted_lines_sender.h"
#include "data/store/sqlite_store.h"
#include "fake_odoo_fixture.h"

using namespace corvel;
using corvel::test::FakeOdoo;

namespace {

template <typename T>
T runChecked(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    std::optional<T> result;
    QCoro::waitFor([](QCoro::Task<T> t, std::optional<T>* r, std::exception_ptr* e) -> QCoro::Task<void> {
        try {
            r->emplace(co_await std::move(t));
        } catch (...) {
            *e = std::current_exception();
        }
    }(std::move(task), &result, &error));
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

// Sends each batch as "log_deleted_lines" over TLS with the fake server's own test client, and reads the answer as
// the module client does: the text of each element, null and false skipped.
class FixtureSender : public DeletedLinesSender {
public:
    explicit FixtureSender(FakeOdoo& odoo) : m_odoo(odoo) {}

    QCoro::Task<QStringList> logDeletedLines(int64_t configId, Json entries) override {
        const Json reply = m_odoo.executeKw("log_deleted_lines", Json::array({configId, std::move(entries)}));
        if (reply.contains("error")) {
            throw std::runtime_error("server error: " + reply["error"].dump());
        }
        QStringList accepted;
        const Json& result = reply["result"];
        if (result.is_array()) {
            for (const auto& e : result) {
                if (e.is_string()) {
                    accepted.append(QString::fromStdString(e.get<std::string>()));
                } else if (!e.is_null() && e != Json(false)) {
                    accepted.append(QString::fromStdString(e.dump()));
                }
            }
        }
        co_return accepted;
    }

private:
    FakeOdoo& m_odoo;
};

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

// A task with a value, for runChecked.
QCoro::Task<bool> addAll(DeletedLinesQueue& queue, std::vector<Json> lines) {
    auto adding = queue.add(1, std::move(lines));
    co_await std::move(adding);
    co_return true;
}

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
        m_store = runChecked(SqliteStore::open(m_dir.filePath("corvel_pos.db")));
        m_queue = std::make_unique<DeletedLinesQueue>(*m_store);
    }

    QTemporaryDir m_dir;
    FakeOdoo m_odoo;
    std::unique_ptr<SqliteStore> m_store;
    std::unique_ptr<DeletedLinesQueue> m_queue;
};

TEST_F(DeletedLinesServerTest, FourHundredFiftyLinesLeaveInBatchesOf200And200And50) {
    runChecked(addAll(*m_queue, entries(450)));
    FixtureSender sender(m_odoo);
    EXPECT_EQ(runChecked(m_queue->flush(1, sender)), 450);
    EXPECT_EQ(batchSizes(m_odoo), (std::vector<size_t>{200, 200, 50}));
    EXPECT_TRUE(runChecked(m_queue->load(1)).empty());
}

TEST_F(DeletedLinesServerTest, ALostAnswerKeepsTheUnacknowledgedEntries) {
    const auto queued = entries(450);
    runChecked(addAll(*m_queue, queued));
    m_odoo.setFault({{"method", "log_deleted_lines"}, {"kind", "close"}, {"nth", 2}});
    FixtureSender sender(m_odoo);
    EXPECT_THROW(runChecked(m_queue->flush(1, sender)), std::runtime_error);
    const auto left = runChecked(m_queue->load(1));
    ASSERT_EQ(left.size(), 250u);
    EXPECT_EQ(left.front()["client_uuid"], queued[200]["client_uuid"]);

    m_odoo.clearFaults();
    EXPECT_EQ(runChecked(m_queue->flush(1, sender)), 250);
    EXPECT_TRUE(runChecked(m_queue->load(1)).empty());
}

}  // namespace
