#include <QFile>
#include <QProcess>
#include <QSet>

#include "fake_state_store.h"
#include "order_fixture.h"

using namespace corvel;
using namespace corvel::test;

namespace {

// 200 sales through a till process that is killed inside a submission, while the server itself is killed after its
// 80th order and comes back after the till's 120th sale: in the end every sale is on the server exactly once and
// synced in the journal.
class SoakTest : public ::testing::Test {
protected:
    static constexpr int kSales = 200;
    static constexpr int kClientKilledAt = 50;  // the server's 50th order call, left unanswered
    static constexpr int kServerKilledAfter = 80;
    static constexpr int kServerBackAfter = 120;

    void startClient() {
        m_client = std::make_unique<QProcess>();
        m_client->setProcessChannelMode(QProcess::SeparateChannels);
        m_client->start(CORVEL_SOAK_CLIENT, {m_dir.filePath("corvel_pos.db"), QString::number(kSales)});
        ASSERT_TRUE(m_client->waitForStarted(10000));
    }

    int submitCalls() const {
        QFile file(m_odoo.stateDir() + "/requests.jsonl");
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<int>(file.readAll().count("\"label\":\"submit_order\""));
    }

    QTemporaryDir m_dir;
    FakeOdoo m_odoo;
    std::unique_ptr<QProcess> m_client;
};

TEST_F(SoakTest, NoSaleLostOrDoubled) {
    m_odoo.start();
    m_odoo.setFault({{"method", "submit_order"}, {"kind", "delay"}, {"delay_ms", 20000}, {"nth", kClientKilledAt}});
    startClient();

    enum class Step { killClient, killServer, restartServer, finish } step = Step::killClient;
    int lastSold = 0;
    int offlineSales = 0;
    bool done = false;
    QByteArray output;
    auto readOutput = [&] {
        output += m_client->readAllStandardOutput();
        while (output.contains('\n')) {
            const int end = output.indexOf('\n');
            const QByteArray line = output.left(end);
            output.remove(0, end + 1);
            if (line.startsWith("sold ")) {
                lastSold = line.split(' ')[1].toInt();
                offlineSales += line.endsWith("SaleState.pendingOffline");
            }
            done = done || line == "done";
        }
    };
    QDeadlineTimer deadline(110000);
    while (!done && !deadline.hasExpired()) {
        m_client->waitForReadyRead(20);
        readOutput();
        switch (step) {
            case Step::killClient:
                // The order reached the server, whose answer never comes: the till dies waiting for it.
                if (submitCalls() >= kClientKilledAt) {
                    m_client->kill();
                    m_client->waitForFinished(10000);
                    readOutput();
                    EXPECT_EQ(lastSold, kClientKilledAt - 1);
                    // The unanswered call was never handled: the server holds one order fewer than it had calls.
                    m_odoo.setFault({{"method", "submit_order"},
                                     {"kind", "exit_after"},
                                     {"nth", kServerKilledAfter - (submitCalls() - 1)}});
                    startClient();
                    step = Step::killServer;
                }
                break;
            case Step::killServer:
                if (!m_odoo.isRunning() || m_odoo.waitForExit(0))
                    step = Step::restartServer;
                break;
            case Step::restartServer:
                if (lastSold >= kServerBackAfter) {
                    m_odoo.restart();
                    step = Step::finish;
                }
                break;
            case Step::finish:
                break;
        }
        if (m_client->state() == QProcess::NotRunning && !done) {
            ADD_FAILURE() << "the till ended early: " << m_client->readAllStandardError().toStdString();
            return;
        }
    }
    ASSERT_TRUE(done) << "the till did not finish: sold " << lastSold;
    ASSERT_TRUE(m_client->waitForFinished(10000));
    EXPECT_EQ(m_client->exitCode(), 0);
    EXPECT_EQ(step, Step::finish);
    // At least the sales between the server's death and its return were kept for later.
    EXPECT_GE(offlineSales, kServerBackAfter - kServerKilledAfter);

    // The server: exactly one order per sale.
    m_odoo.stop();
    const Json state = fake::FakeStateStore::read(m_odoo.stateDir() + "/state.json");
    ASSERT_TRUE(state.contains("orders"));
    QSet<QString> serverUuids;
    for (const Json& order : state["orders"])
        serverUuids.insert(QString::fromStdString(order["uuid"].get<std::string>()));
    EXPECT_EQ(state["orders"].size(), static_cast<size_t>(kSales));
    EXPECT_EQ(serverUuids.size(), kSales);

    // The journal: every sale synced, each with its own reference, each on the server.
    auto store = runTask(SqliteStore::open(m_dir.filePath("corvel_pos.db")));
    const auto rows = await(store->listOrders(1, {}, 100000));
    ASSERT_EQ(rows.size(), kSales);
    QSet<QString> references;
    int duplicates = 0;
    const std::string lastBeforeDeath = state["orders"][kServerKilledAfter - 1]["uuid"];
    for (const PendingOrder& row : rows) {
        EXPECT_EQ(row.status, "synced") << row.reference.toStdString();
        references.insert(row.reference);
        EXPECT_TRUE(serverUuids.contains(row.uuid)) << row.reference.toStdString();
        if (row.result && (*row.result)["duplicate"] == true) {
            ++duplicates;
            EXPECT_EQ(row.uuid.toStdString(), lastBeforeDeath);
        }
    }
    EXPECT_EQ(references.size(), kSales);
    // Only the 80th order was recorded without the till hearing of it: its re-send was answered as a duplicate.
    EXPECT_EQ(duplicates, 1);
}

}  // namespace
